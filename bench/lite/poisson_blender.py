# The side by side run of docs/performance.md's minimum distance row: Blender's Distribute Points
# on Faces, in its Poisson Disk mode, on the grid of lite_sampling_bench, timed on one thread.
#
#   blender -b --factory-startup -noaudio -t 1 --python bench/lite/poisson_blender.py -- \
#       [COLUMNS ROWS DISTANCE POINTS TOLERANCE]        (default 1000 500 1.05 100000 0.01)
#
# It builds the benchmark's template (COLUMNS x ROWS squares, two triangles each, the same
# heights), adds a Geometry Nodes modifier with the node in Poisson Disk mode and "Distance
# Min" DISTANCE, finds "Density Max" by bisection until the node places POINTS within TOLERANCE,
# then times seven evaluations of the modifier (depsgraph update and the evaluated object, each
# with another seed) and prints their median. Not part of any test: a measurement for the doc.
import bpy, time, statistics, sys
import numpy as np

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
cols = int(argv[0]) if argv else 1000
rows = int(argv[1]) if len(argv) > 1 else 500
distance = float(argv[2]) if len(argv) > 2 else 1.05
target = int(argv[3]) if len(argv) > 3 else 100000
tolerance = float(argv[4]) if len(argv) > 4 else 0.01

# The benchmark's grid: points (x, 0.1 * ((7x + 13z) % 11), z), two triangles per square; Blender's
# Z is up, so (x, z, height).
xs, zs = np.meshgrid(np.arange(cols + 1), np.arange(rows + 1))
xs, zs = xs.ravel(), zs.ravel()
heights = 0.1 * ((xs * 7 + zs * 13) % 11)
co = np.stack([xs, zs, heights], axis=1).astype(np.float32).ravel()
at = lambda x, z: z * (cols + 1) + x
gx, gz = np.meshgrid(np.arange(cols), np.arange(rows))
gx, gz = gx.ravel(), gz.ravel()
tri = np.concatenate([np.stack([at(gx, gz), at(gx, gz + 1), at(gx + 1, gz)], axis=1),
                      np.stack([at(gx + 1, gz), at(gx, gz + 1), at(gx + 1, gz + 1)], axis=1)])
mesh = bpy.data.meshes.new("grid")
mesh.vertices.add(len(co) // 3)
mesh.vertices.foreach_set("co", co)
mesh.loops.add(tri.size)
mesh.loops.foreach_set("vertex_index", tri.ravel().astype(np.int32))
mesh.polygons.add(len(tri))
mesh.polygons.foreach_set("loop_start", np.arange(0, tri.size, 3, dtype=np.int32))
mesh.polygons.foreach_set("loop_total", np.full(len(tri), 3, dtype=np.int32))
mesh.update()
mesh.validate()
obj = bpy.data.objects.new("grid", mesh)
bpy.context.scene.collection.objects.link(obj)
print("triangles", len(mesh.polygons), "points", len(mesh.vertices))

def group(count):
    ng = bpy.data.node_groups.new("scatter", 'GeometryNodeTree')
    ng.inputs.new('NodeSocketGeometry', "Geometry")
    ng.outputs.new('NodeSocketGeometry', "Geometry")
    gi, go = ng.nodes.new('NodeGroupInput'), ng.nodes.new('NodeGroupOutput')
    d = ng.nodes.new('GeometryNodeDistributePointsOnFaces')
    d.distribute_method = 'POISSON'
    ng.links.new(gi.outputs[0], d.inputs['Mesh'])
    out = d.outputs['Points']
    if count:  # points as vertices, so the evaluated mesh counts them
        v = ng.nodes.new('GeometryNodePointsToVertices')
        ng.links.new(out, v.inputs['Points'])
        out = v.outputs['Mesh']
    ng.links.new(out, go.inputs[0])
    return ng, d

mod = obj.modifiers.new("scatter", 'NODES')

def evaluate(ng, d, density, seed):
    mod.node_group = ng
    d.inputs['Distance Min'].default_value = distance
    d.inputs['Density Max'].default_value = density
    d.inputs['Seed'].default_value = seed
    t0 = time.perf_counter()
    dg = bpy.context.evaluated_depsgraph_get()
    dg.update()
    ev = obj.evaluated_get(dg)
    t1 = time.perf_counter()
    return t1 - t0, ev

counting, cd = group(True)
timing, td = group(False)

def count(density):
    _, ev = evaluate(counting, cd, density, 0)
    return len(ev.data.vertices)

# Density Max by bisection until the count is within `tolerance` of the target.
lo, hi = 0.01, 10.0
for _ in range(40):
    mid = (lo + hi) / 2
    n = count(mid)
    print("density max %.6f: %d points" % (mid, n))
    if abs(n - target) <= tolerance * target:
        break
    if n < target:
        lo = mid
    else:
        hi = mid
density = mid
times = [evaluate(timing, td, density, seed)[0] for seed in range(1, 8)]
print("distance min %g, density max %.6f, points %d" % (distance, density, n))
print("evaluation times (s):", " ".join("%.4f" % t for t in times))
print("median %.4f s" % statistics.median(times))
