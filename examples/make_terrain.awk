# Writes the bundled example's terrain as a Wavefront OBJ on standard output: a 120 x 120 unit
# square, a grid of 48 x 48 cells, each cut into two triangles (2401 points, 4608 triangles).
# Rolling ground with a flat-topped mesa, a round hill and a ridge whose flanks are steep
# (up to about 55 degrees), so that "Angle Dependent Distribution (Polygons only):" has slopes to
# leave out. Run once at development time; the OBJ it writes is committed:
#   awk -f examples/make_terrain.awk > examples/terrain.obj
# Faces wind counter-clockwise seen from above, so every normal points up (+Y).

# A step from 1 (inside radius r) to 0 (outside), w wide: its slope peaks at h / (4 w).
function step(d, r, w) { return 1 / (1 + exp((d - r) / w)) }
function dist(x, z, cx, cz) { return sqrt((x - cx) ^ 2 + (z - cz) ^ 2) }
function height(x, z,   h, d) {
    h = 1.2 * sin(x / 13) * cos(z / 11) + 0.6 * sin((x + z) / 7)
    h += 12 * step(dist(x, z, -26, -22), 15, 2.2)          # mesa: flat top, steep flanks
    h += 16 * exp(-(dist(x, z, 24, 20) / 13) ^ 2)          # round hill
    d = (x - 0.55 * z - 34)                                # ridge along a line, east side
    h += 9 * step(d < 0 ? -d : d, 4, 1.5) * step(dist(x, z, 30, -30), 30, 4)
    return h
}
BEGIN {
    n = 48; size = 120; d = size / n; half = size / 2
    printf "# Terrain for the bundled example: %d points, %d triangles (examples/make_terrain.awk).\n",
        (n + 1) * (n + 1), 2 * n * n
    for (j = 0; j <= n; j++)
        for (i = 0; i <= n; i++) {
            x = -half + i * d; z = -half + j * d
            printf "v %g %.4f %g\n", x, height(x, z), z
        }
    print "usemtl Ground"
    for (j = 0; j < n; j++)
        for (i = 0; i < n; i++) {
            a = j * (n + 1) + i + 1; b = a + 1; c = a + n + 1; e = c + 1
            # (i, j) -> (i, j + 1) -> (i + 1, j): counter-clockwise from above.
            printf "f %d %d %d\n", a, c, b
            printf "f %d %d %d\n", b, c, e
        }
}
