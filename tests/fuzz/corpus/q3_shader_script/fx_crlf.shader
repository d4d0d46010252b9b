// effects of the probe level
textures/fx/glow
{
	surfaceparm nolightmap
	cull none
	{
		map $lightmap
	}
	{
		map textures/fx/glowimg.tga
		blendfunc gl_dst_color gl_zero
	}
}
textures/fx/water
{
	{
		map textures/fx/water.jpg
		blendfunc add
		tcmod scroll 0.5 0.25
	}
}
textures/fx/plain
{
	{
		map textures/other/unrelated.jpg
	}
}
