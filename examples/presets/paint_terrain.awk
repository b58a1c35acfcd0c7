# Paints the bundled terrain for the density recipe: reads examples/terrain.obj and writes it
# again with a grey vertex colour on every point, which quendal-modeler reads as the weight map
# "vertex-color" (each weight (r + g + b) / 3). White (1) is open ground; a winding path 10 units
# wide from west to east and a round clearing 28 units across are black (0), with a soft edge
# of 4 units. Run once at development time; the OBJ it writes is committed:
#   awk -f examples/presets/paint_terrain.awk examples/terrain.obj > examples/presets/painted_terrain.obj

# 0 within r of a feature, 1 beyond r + w, smooth between.
function open(d, r, w,   t) {
    t = (d - r) / w
    if (t <= 0) return 0
    if (t >= 1) return 1
    return t * t * (3 - 2 * t)
}
function abs(v) { return v < 0 ? -v : v }
NR == 1 { print "# The terrain of examples/terrain.obj, painted by examples/presets/paint_terrain.awk:"; print "# open ground 1, a path and a clearing 0 (vertex colours)."; next }
/^v / {
    x = $2; z = $4
    path = abs(z - (18 * sin(x / 17) - 8))            # the path's distance along z
    clearing = sqrt((x - 30) ^ 2 + (z - 38) ^ 2)
    w = open(path, 5, 4) * open(clearing, 14, 4)
    printf "%s %s %s %s %.4f %.4f %.4f\n", $1, $2, $3, $4, w, w, w
    next
}
{ print }
