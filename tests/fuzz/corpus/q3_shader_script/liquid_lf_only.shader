textures/liquid/lava
{
	cull none
}
