# Point-sprite textures of the particle scripts: file, shape, size in pixels,
# then shape settings. White on transparent; the scripts colour them.
fx_glow.png   glow    64  falloff=2.2
fx_flame.png  flame   64  seed=11
fx_smoke.png  smoke   64  seed=23
fx_spark.png  spark   64  rays=4
fx_rain.png   streak  32  width=0.09
fx_square.png square  64  border=0.18
