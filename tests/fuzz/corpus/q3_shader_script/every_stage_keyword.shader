textures/probe/all
{
	cull disable
	surfaceparm trans
	deformvertexes wave 100 sin 0 2 0 0.5
	deformvertexes autosprite
	{
		animmap 2 textures/base/wall.jpg textures/base/floor.tga
		rgbgen wave triangle 0 1 0 1
		tcmod rotate 30
		tcmod stretch sin 0.8 0.2 0 1
		depthfunc equal
	}
	{
		clampmap textures/fx/water.jpg
		tcgen environment
		blendfunc gl_src_alpha gl_one_minus_src_alpha
		alphafunc ge128
		depthwrite
	}
}
