#!/usr/bin/env python3
"""Runs two builds' real hosts on the same corpus and reports every output that differs.

The corpus: Modeler runs over several templates (flat, tilted both ways, vertical walls, a
degenerate triangle, the example terrains, a grid of more than 32 768 triangles) in every
location mode, with alignment on and off, every transform group alone and all together, every
jitter type, seeds, empty clipboard, Load/Save round trips and failure paths (failed commands,
monitor stops, missing services, unwritable files); Layout runs over one fixed project file in
every placement, transition, distribution and hierarchy mode, with and without motion, morph
and envelope files, randomize flags and seeds, filters, Load/Save round trips and refusals; and
both examples end to end. Every run that could read the clock runs under faketime.

Each case runs in its own folder once per build, with the same inputs; every file the run left
there (project, scene, object files, saved models, JSON-lines logs) and its stdout, stderr and
exit status are compared byte for byte. The report lists, per case, the files that differ and
the first differing lines, so each difference can be traced to the change that decides it.

Not part of ctest, since it needs a build of the older code. Run it as:
    tests/regression/compare_hosts.py OLD_BIN_DIR NEW_BIN_DIR OUT_DIR [CASE_PREFIX...]
e.g. with the older commit built in /work/wt-baseline/build:
    tests/regression/compare_hosts.py /work/wt-baseline/build/bin build/bin /tmp/cmp
It prints one line per case (same / DIFF) and writes OUT_DIR/report.txt with the details: per
differing JSON-lines log a summary of the kinds of events that changed (arguments of a command,
events added or removed), and for Modeler logs the aligned copies whose two alignment turns
changed, with a REGRESSION mark when such a copy stands on a normal with nx = 0 (those turns must
stay bit for bit). Measured against the code before the alignment, repair, kernel, robustness and
user's-road work, the expected differences are: alignment turns for nx != 0 and no alignment turns
outside "On Polygons"; TWIST's axis; JITTER's centre with Offset on; a SEL_UNHIDE after an early
end; no SAVE after a failed PASTE, a failed "setlayer" or an empty clipboard; the name kept after
Load; another polygon choice on templates of more than 32 768 polygons; motion keys outside their
copy's span skipped; structure offsets of seed 0 from the (frozen) clock; wide "Random" boxes;
envelope keys fitted to frame 0; the motion flag after Load; the refused frame ranges and empty
Save name; strictly parsed motion and envelope files; exit statuses, error lines on stderr,
"stopped at ..." lines, "did you mean" hints and the new --preview and --record options.
Exit status: 0 when it ran (differences are for the reader to judge), 2 on usage errors.
"""
import difflib
import json
import math
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
EXAMPLES = os.path.join(ROOT, "examples")
OBJECTS = os.path.join(ROOT, "tests", "data", "objects")
FAKETIME = ["faketime", "-f", "2026-01-01 00:00:00"]

# ---------------------------------------------------------------------------------------------
# Inputs written by the harness itself.


def obj_text(points, faces):
    lines = ["v %r %r %r" % p for p in points]
    lines += ["f " + " ".join(str(i + 1) for i in f) for f in faces]
    return "\n".join(lines) + "\n"


def grid_obj(nx, nz, size, height=None, tris=True):
    pts, faces = [], []
    for j in range(nz + 1):
        for i in range(nx + 1):
            x = size * i / nx - size / 2
            z = size * j / nz - size / 2
            y = height(x, z) if height else 0.0
            pts.append((x, y, z))
    for j in range(nz):
        for i in range(nx):
            a = j * (nx + 1) + i
            b, c, d = a + 1, a + nx + 2, a + nx + 1
            if tris:
                faces += [(a, d, c), (a, c, b)]
            else:
                faces.append((a, d, c, b))
    return obj_text(pts, faces)


def templates():
    t = {}
    t["flat.obj"] = grid_obj(2, 2, 20, tris=False)
    # tilted about X: normals in the YZ plane (nx = 0)
    t["rampz.obj"] = grid_obj(2, 2, 20, height=lambda x, z: 0.5 * z)
    # tilted about Z: normals with an X component
    t["rampx.obj"] = grid_obj(2, 2, 20, height=lambda x, z: 0.7 * x)
    # facing many directions: a hilly patch
    t["hills.obj"] = grid_obj(6, 6, 30, height=lambda x, z: 3 * math.sin(x / 4) * math.cos(z / 5))
    # an upside-down patch (normals down) and vertical walls facing +-X and +-Z
    t["walls.obj"] = obj_text(
        [(0, 0, 0), (0, 10, 0), (0, 10, 10), (0, 0, 10),
         (5, 0, 0), (5, 0, 10), (5, 10, 10), (5, 10, 0),
         (0, 0, 20), (10, 0, 20), (10, 10, 20), (0, 10, 20),
         (0, -5, 0), (10, -5, 0), (10, -5, 10), (0, -5, 10)],
        [(0, 1, 2, 3), (4, 5, 6, 7), (8, 9, 10, 11), (8, 11, 10, 9), (12, 13, 14, 15)])
    # the flat patch and the walls again as triangles, for "On Polygons"
    t["flat3.obj"] = grid_obj(2, 2, 20)
    t["walls3.obj"] = "".join(
        line if not line.startswith("f ") else
        "f %s %s %s\nf %s %s %s\n" % tuple(line.split()[i] for i in (1, 2, 3, 1, 3, 4))
        for line in t["walls.obj"].splitlines(True))
    # one good triangle and one of zero area
    t["degen.obj"] = obj_text([(0, 0, 0), (10, 0, 0), (0, 0, 10), (1, 1, 1), (2, 2, 2), (3, 3, 3)],
                              [(0, 2, 1), (3, 4, 5)])
    # more than 32 768 triangles: the wide polygon choice
    t["biggrid.obj"] = grid_obj(130, 130, 100)
    # clipboards: a small cube and a 10-unit rod along X
    t["cube.obj"] = obj_text(
        [(-.5, 0, -.5), (.5, 0, -.5), (.5, 0, .5), (-.5, 0, .5),
         (-.5, 1, -.5), (.5, 1, -.5), (.5, 1, .5), (-.5, 1, .5)],
        [(0, 1, 2, 3), (7, 6, 5, 4), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)])
    t["rod.obj"] = obj_text(
        [(0, -.2, -.2), (10, -.2, -.2), (10, .2, -.2), (0, .2, -.2),
         (0, -.2, .2), (10, -.2, .2), (10, .2, .2), (0, .2, .2)],
        [(0, 1, 2, 3), (7, 6, 5, 4), (0, 4, 5, 1), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 4, 0)])
    return t


MOTION = ("LWMO\n1\n9\n3\n"
          "-30 45 -30 0 0 0 1 1 1\n25 0 0 0 0\n"
          "-10 32 -10 90 20 0 1.5 1.5 1.5\n40 0 0 0 0\n"
          "0 18 0 180 0 0 2 2 2\n60 0 0 0 0\n")
MOTION_CLUSTER = ("LWMO\n1\n9\n4\n"
                  "1 2 3 0 0 0 1 1 1\n1 0 0 0 0\n"
                  "4 5 6 10 0 0 1 1 1\n2 0 0 0 0\n"
                  "7 8 9 20 0 0 1 1 1\n3 0 0 0 0\n"
                  "1 1 1 30 0 0 1 1 1\n30 0 0 0 0\n")
ENVELOPE = "LWEN\n1\n1\n3\n0 0 0 0 0 0\n1 60 0 0 0 0\n0.2 120 0 0 0 0\n"
ENVELOPE_EARLY = "LWEN\n1\n1\n3\n0 1 0 0 0 0\n1 2 0 0 0 0\n0.5 7 0 0 0 0\n"

# ---------------------------------------------------------------------------------------------
# Modeler scripts.

HUB = "QuendalLite/Pro"
GROUP_TITLES = {
    "Global": "QuendalLite/Pro Global Settings",
    "Scaling": "QuendalLite/Pro Scaling Settings",
    "Rotation": "QuendalLite/Pro Rotation Settings",
    "Offset": "QuendalLite/Pro Offset Settings",
    "Bending": "QuendalLite/Pro Offset Settings",
    "Twisting": "QuendalLite/Pro Offset Settings",
    "Tapering": "QuendalLite/Pro Offset Settings",
    "Jitter": "QuendalLite/Pro Jitter Settings",
}


def mrun(groups, name="out/p", action="Save", extra=None):
    """One Modeler run: visit each group with its settings, then act and complete."""
    dialogs = []
    for group, values in groups:
        dialogs.append({"title": HUB, "set": {"Settings:": group, " ": "Continue"}})
        dialogs.append({"title": GROUP_TITLES[group], "set": values})
    final = {"Project filename:": name, " ": "Completed"}
    if action:
        final[""] = action
    dialogs.append({"title": HUB, "set": final})
    run = {"dialogs": dialogs}
    if extra:
        run.update(extra)
    return run


def G(**kw):
    names = {
        "n": "Number Of Copies:", "loc": "Locations:", "align": "Align To Surface (Polygons only):",
        "angle": "Angle Dependent Distribution (Polygons only):",
        "limit": "Angle Dependent Limit Angle:", "triple": "Triple Polygons:",
        "seed": "Random Seed:", "keep": "Avoid random seed regeneration:",
        "surf": "Create Surfacing Template:",
    }
    return ("Global", {names[k]: v for k, v in kw.items()})


MODELER_CASES = []


def mcase(name, runs, template="hills.obj", clipboard="cube.obj", args=None, clock=True,
          files=None, pre=None):
    MODELER_CASES.append({
        "name": name, "host": "modeler", "script": {"runs": runs},
        "template": template, "clipboard": clipboard, "args": args or [], "clock": clock,
        "files": files or {}, "pre": pre or []})


def build_modeler_cases():
    base = dict(n=12, seed=5, keep="Yes", surf="Yes")
    tpls = ["flat.obj", "flat3.obj", "walls3.obj", "rampz.obj", "rampx.obj", "hills.obj", "walls.obj", "degen.obj",
            "ex_terrain.obj", "old_terrain.obj"]
    for tpl in tpls:
        for loc in ["On Polygons", "Along Edges", "At Every Point"]:
            for align in ["No", "Yes"]:
                mcase("m-loc-%s-%s-align%s" % (tpl[:-4], loc.split()[1].lower(), align),
                      [mrun([G(loc=loc, align=align, **base)])], template=tpl)
    # alignment set in one run carries over into an edge / point run of the same process
    mcase("m-align-carry", [mrun([G(loc="On Polygons", align="Yes", **base)]),
                            mrun([G(loc="Along Edges")], name="out/q"),
                            mrun([G(loc="At Every Point")], name="out/r")], template="rampx.obj")
    for tpl in ["hills.obj", "rampx.obj"]:
        for lim in [10, 30, 60]:
            mcase("m-angle-%s-%d" % (tpl[:-4], lim),
                  [mrun([G(loc="On Polygons", align="Yes", angle="Yes", limit=lim, **base)])],
                  template=tpl)
    for t in ["No", "Yes"]:
        mcase("m-triple-%s" % t, [mrun([G(triple=t, align="Yes", **base)])])
    for seed in [0, 1, 12345, -7]:
        for keep in ["No", "Yes"]:
            mcase("m-seed-%d-%s" % (seed, keep), [mrun([G(n=6, seed=seed, keep=keep)]),
                                                  mrun([G(n=6)], name="out/q")])
    for n in [0, 1, 200]:
        mcase("m-count-%d" % n, [mrun([G(n=n, seed=3, keep="Yes", surf="Yes")])])
    # every transform group alone, then all together
    groups = {
        "scale": ("Scaling", {"Scale:": "Yes", "Scale Min. Factor:": [0.5, 0.7, 0.9],
                              "Scale Max. Factor:": [1.5, 2, 2.5], "Scale Center:": [0, 1, 0]}),
        "scaleu": ("Scaling", {"Scale:": "Yes", "Scale Uniformly (uses X value):": "Yes",
                               "Scale Min. Factor:": [0.5, 0.7, 0.9],
                               "Scale Max. Factor:": [1.5, 2, 2.5],
                               "Vary With Distance Along:": "X", "Min. Value Distance:": -10,
                               "Max. Value Distance:": 10, "% Variation:": 30}),
        "rotate": ("Rotation", {"Rotate:": "Yes", "Rotate Min. Angles (X, Y, Z):": [-10, 0, -20],
                                "Rotate Max. Angles (X, Y, Z):": [10, 360, 20],
                                "Rotation Center:": [0, 0.5, 0]}),
        "rotvary": ("Rotation", {"Rotate:": "Yes", "Rotate Min. Angles (X, Y, Z):": [0, 0, 0],
                                 "Rotate Max. Angles (X, Y, Z):": [0, 90, 0],
                                 "Vary With Distance Along:": "Z", "Min. Value Distance:": -5,
                                 "Max. Value Distance:": 5, "% Variation:": 50}),
        "offset": ("Offset", {"Offset:": "Yes", "Offset Min. Factor:": [-1, 0, -1],
                              "Offset Max. Factor:": [1, 3, 1]}),
    }
    for ax in ["X", "Y", "Z"]:
        groups["bend" + ax] = ("Bending", {"Bend:": "Yes", "Bend Axis:": ax,
                                           "Bend Start Dist.:": 0, "Bend End Dist.:": 1,
                                           "Bend Min. Angle:": 10, "Bend Max. Angle:": 40,
                                           "Bend Direction:": 30, "Bend Center:": [0, 0, 0]})
        groups["twist" + ax] = ("Twisting", {"Twist:": "Yes", "Twist Axis:": ax,
                                             "Twist Start Dist.:": 0, "Twist End Dist.:": 10,
                                             "Twist Min. Angle:": 20, "Twist Max. Angle:": 90,
                                             "Twist Center:": [0, 0, 0]})
        groups["taper" + ax] = ("Tapering", {"Taper:": "Yes", "Taper Axis:": ax,
                                             "Taper Start Dist.:": 0, "Taper End Dist.:": 1,
                                             "Taper Min. Factor:": [0.5, 0.5, 0.5],
                                             "Taper Max. Factor:": [1.5, 1.5, 1.5],
                                             "Taper Center:": [0, 0, 0]})
    for jt in ["Gaussian", "Uniform", "Normal", "Radial"]:
        groups["jitter" + jt] = ("Jitter", {"Jitter Points:": "Yes", "Jitter Type:": jt,
                                            "Jitter Min. Radius:": [0.05, 0.05, 0.05],
                                            "Jitter Max. Radius:": [0.2, 0.2, 0.2],
                                            "Jitter Center:": [0, 0.5, 0]})
    g = dict(n=8, seed=9, keep="Yes", surf="Yes")
    for key, grp in groups.items():
        for clip in ["cube.obj", "rod.obj"]:
            mcase("m-tf-%s-%s" % (key, clip[:-4]), [mrun([G(**g), grp])], clipboard=clip,
                  args=["--host-seed", "3"])
    for jt in ["Uniform", "Radial", "Normal"]:
        mcase("m-tf-offset+jitter%s" % jt, [mrun([G(**g), groups["offset"], groups["jitter" + jt]])],
              args=["--host-seed", "3"])
    allg = [G(align="Yes", triple="Yes", **g)] + [groups[k] for k in
            ["scale", "rotate", "offset", "bendY", "twistX", "taperZ", "jitterUniform"]]
    for tpl in ["hills.obj", "rampz.obj", "flat.obj"]:
        mcase("m-tf-all-%s" % tpl[:-4], [mrun(allg)], template=tpl, args=["--host-seed", "3"])
    mcase("m-tf-all-twistY", [mrun([G(**g)] + [groups[k] for k in
          ["scale", "rotate", "offset", "bendX", "twistY", "taperX", "jitterGaussian"]])],
          args=["--host-seed", "3"])
    # Load / Save round trips
    mcase("m-rt-save-load", [mrun([G(**g), groups["scale"]], name="out/p"),
                             {"dialogs": [{"title": HUB, "set": {"Project filename:": "out/p",
                                                                 "": "Load", " ": "Completed"}}]},
                             mrun([], name="out/p2")])
    mcase("m-rt-load-moved", [{"dialogs": [{"title": HUB, "set": {"Project filename:": "new/rocks",
                                                                  "": "Load", " ": "Continue"}},
                                           {"title": HUB, "set": {"": "Save", "Settings:": "Global"}},
                                           {"title": GROUP_TITLES["Global"],
                                            "set": {"Number Of Copies:": 2}},
                                           {"title": HUB, "set": {" ": "Completed"}}]}],
          files={"new/rocks.qdl": "@old.qdl"}, pre=[("mkdir", "old")])
    mcase("m-rt-load-layout-file", [{"dialogs": [
        {"title": HUB, "set": {"Project filename:": "saved", "": "Load", " ": "Continue"}},
        {"title": HUB, "set": {"": "Save", "Settings:": "Global"}},
        {"title": GROUP_TITLES["Global"], "set": {"Number Of Copies:": 3}},
        {"title": HUB, "set": {" ": "Completed"}}]}],
          files={"saved.qdl": "@saved_withmotion.qdl"})
    mcase("m-rt-load-missing", [{"dialogs": [{"title": HUB, "set": {"Project filename:": "nope",
                                                                    "": "Load", " ": "Completed"}}]}])
    mcase("m-rt-new", [mrun([G(**g)], name="out/p", action="New")])
    mcase("m-rt-browse", [mrun([G(**g)], name="out/p", action="Browse", extra={"files": ["out/b"]})])
    mcase("m-rt-browse-cancel", [mrun([G(**g)], name="out/p", action="Browse",
                                      extra={"files": [None]})])
    mcase("m-rt-nosave", [mrun([G(**g)], name="out/p", action=None)])
    mcase("m-rt-emptyname", [mrun([G(**g)], name="", action="Save")])
    # failure paths
    mcase("m-fail-empty-clip", [mrun([G(**g)])], clipboard=None)
    mcase("m-fail-no-template", [mrun([G(**g)])], template=None)
    mcase("m-fail-unwritable", [mrun([G(**g)], name="nodir/p")])
    for k in [0, 1, 2, 5, 9, 20, 33, 34, 35, 36, 37, 38, 40, 60, 70]:
        mcase("m-fail-cmd-%d" % k, [mrun([G(**g), groups["offset"]],
                                         extra={"fail_command": {"call": k, "code": 7}})])
    for k in [1, 2, 3, 5, 8, 9, 10, 12, 16]:
        mcase("m-fail-stop-%d" % k, [mrun([G(**g)], extra={"monitor": {"stop_at_step": k}})])
    for svc in ["LWM: Dynamic Monitor", "LWM: State Query", "LWM: Dynamic Request",
                "Info Messages", "File Request"]:
        mcase("m-fail-without-%s" % svc.split()[-1], [mrun([G(**g)])], args=["--without", svc])
    mcase("m-fail-version", [mrun([G(**g)])], args=["--host-version", "2"])
    mcase("m-fail-create", [{"dialogs": [{"title": HUB, "fail": "create"}]}])
    mcase("m-fail-cancel", [{"dialogs": [{"title": HUB, "press": "cancel"}]}])
    mcase("m-fail-mismatch", [{"dialogs": [{"title": "wrong"}]}])
    mcase("m-fail-badvalue", [mrun([G(n="many")])])
    mcase("m-layers", [mrun([G(**g)])], args=["--layers", "3", "--edit-layers", "3",
                                             "--template-layers", "1"])
    mcase("m-big-poly", [mrun([G(n=300, seed=2, keep="Yes", surf="No")])], template="biggrid.obj")
    mcase("m-big-edge", [mrun([G(n=300, loc="Along Edges", seed=2, keep="Yes", surf="No")])],
          template="biggrid.obj")
    mcase("m-big-point", [mrun([G(n=100, loc="At Every Point", seed=2, keep="Yes", surf="No")])],
          template="biggrid.obj")
    for f in ["LWO2_hierarchy.lwo", "LWOB_ConcavePolygon.lwo", "LWO2_Subdivision.lwo"]:
        mcase("m-shared-%s" % f[:-4], [mrun([G(n=10, seed=4, keep="Yes", align="Yes",
                                                triple="Yes", surf="Yes")])],
              template="@" + os.path.join(OBJECTS, f), clipboard="@" + os.path.join(OBJECTS, f))


# ---------------------------------------------------------------------------------------------
# Layout scripts.

MAIN = "Quendal3DPro Layout Plug-in (V1.0)"
CONF = "Quendal3DPro Settings for proj"
LAYOUT_CASES = []


def lcase(name, runs, files=None, args=None, clock=True, project=True):
    f = {"proj.qdl": "@proj.qdl", "proj.lwo": "@proj.lwo"} if project else {}
    f.update(files or {})
    LAYOUT_CASES.append({"name": name, "host": "layout", "script": {"runs": runs},
                         "files": f, "args": args or [], "clock": clock})


def lrun(conf, actions=("Produce", "DONE"), proj="proj", extra=None):
    d = [{"title": MAIN, "set": {"Project File:": proj, "": "Load"}}]
    if conf is not None:
        d.append({"title": MAIN, "set": {"": "Configure"}})
        d.append({"title": CONF, "set": conf})
    for a in actions:
        d.append({"title": MAIN, "set": {"": a}})
    run = {"dialogs": d}
    if extra:
        run.update(extra)
    return run


def build_layout_cases():
    base = {"Starting frame:   ": 0, "Ending frame:    ": 60,
            "Start Coord (X,Y,Z):  ": [0, 40, 0], "End Coord (X,Y,Z):    ": [10, 40, 5]}
    for pl in ["Singular", "Scattered", "Random", "Transform"]:
        for tr in ["One by one", "All at once", "Random", "Chunks"]:
            for tv in [0, 2, 5]:
                c = dict(base, **{"Placement option:": pl, "Transition option:": tr,
                                  "Transition value:": tv})
                if pl == "Transform":
                    c["Target File:"] = "target.qdl"
                lcase("l-pt-%s-%s-%d" % (pl, tr.replace(" ", ""), tv), [lrun(c)],
                      files={"target.qdl": "@old.qdl"})
    for dm in ["Linear", "Variation", "Random"]:
        for hm in ["None", "Basic", "Motion", "Random"]:
            c = dict(base, **{"Distribution mode:": dm, "Hierarchy mode:": hm,
                              "Start Scaling (X,Y,Z):": [1, 1, 1],
                              "End Scaling (X,Y,Z):  ": [2, 2, 2],
                              "End Orient (H,P,B):   ": [90, 10, 0],
                              "End Velocity (T,C,B): ": [0.5, 0, 0]})
            lcase("l-dh-%s-%s" % (dm, hm), [lrun(c)])
    for bal in ["ON", "OFF"]:
        for lv in ["OFF", "ON"]:
            for target in ["old.qdl", "proj.qdl"]:
                c = dict(base, **{"Placement option:": "Transform",
                                  "Transform Balancing mode:": bal, "Linear Velocity:": lv,
                                  "Target File:": "target.qdl"})
                lcase("l-bal-%s-%s-%s" % (bal, lv, target[:-4]), [lrun(c)],
                      files={"target.qdl": "@" + target})
    lcase("l-transform-notarget", [lrun(dict(base, **{"Placement option:": "Transform"}))])
    for flt in ["X", "Y", "Z", "None"]:
        for dr in ["Negative", "Positive"]:
            c = dict(base, **{"Filter Coordinates :": flt, "Filtering Direction :": dr,
                              "Transition option:": "One by one", "Transition value:": 3})
            lcase("l-filter-%s-%s" % (flt, dr), [lrun(c)])
    # motion files: structure kept or not, seeds 0 and set, every randomize flag
    for mot, motname in [(MOTION, "m"), (MOTION_CLUSTER, "mc")]:
        for keep in ["Yes", "No"]:
            for seeds in [0, 7]:
                for tr, tv in [("All at once", 0), ("One by one", 10), ("Random", 3),
                               ("Chunks", 4)]:
                    c = dict(base, **{"Motion File:": "motion.mot", "Keep Motion Structure:": keep,
                                      "Transition option:": tr, "Transition value:": tv,
                                      "Starting frame:   ": 20 if tr == "One by one" else 0,
                                      "Placement option:": "Random",
                                      "Scaling:": True, "Orientation:": True, "Position:": True,
                                      "Velocity:": True, "Morphing:": False,
                                      "#40": seeds, "#41": seeds, "#42": seeds, "#43": seeds,
                                      "#44": seeds})
                    lcase("l-mot-%s-keep%s-seed%d-%s" % (motname, keep, seeds, tr.replace(" ", "")),
                          [lrun(c)], files={"motion.mot": mot})
    # the same with every key inside the frame range: only a seed of 0 with the structure kept
    # may change
    for keep in ["Yes", "No"]:
        for seeds in [0, 7]:
            for tr, tv in [("All at once", 0), ("Random", 3), ("Chunks", 4)]:
                c = dict(base, **{"Motion File:": "motion.mot", "Keep Motion Structure:": keep,
                                  "Transition option:": tr, "Transition value:": tv,
                                  "Ending frame:    ": 90, "Placement option:": "Scattered",
                                  "Scaling:": True, "Orientation:": True, "Position:": True,
                                  "Velocity:": True, "#40": seeds, "#41": seeds, "#42": seeds,
                                  "#43": seeds, "#44": seeds})
                lcase("l-mot90-keep%s-seed%d-%s" % (keep, seeds, tr.replace(" ", "")), [lrun(c)],
                      files={"motion.mot": MOTION})
    # morph object, envelope files, behaviours
    for env, en in [(ENVELOPE, "e"), (ENVELOPE_EARLY, "early")]:
        for beh in ["Stop", "Repeat", "Reset"]:
            for surf in ["Yes", "No"]:
                c = dict(base, **{"Morph Obj.:": "morph.obj", "Morph Env.:": "swell.env",
                                  "Morph Behavior:": beh, "Morph Surfaces:": surf,
                                  "#9": -0.1, "#10": 0.1, "#12": -2, "#13": 2,
                                  "Morphing:": True, "#44": 3})
                lcase("l-env-%s-%s-%s" % (en, beh, surf), [lrun(c)],
                      files={"morph.obj": "@cube.obj", "swell.env": env})
    # time scales: an envelope over a production whose frame range differs from the file's
    for end in [5, 7, 30, 90, 160]:
        c = dict(base, **{"Morph Obj.:": "morph.obj", "Morph Env.:": "swell.env",
                          "Ending frame:    ": end, "Morphing:": False})
        lcase("l-envscale-%d" % end, [lrun(c)], files={"morph.obj": "@cube.obj",
                                                        "swell.env": ENVELOPE_EARLY})
        lcase("l-envscale-e-%d" % end, [lrun(c)], files={"morph.obj": "@cube.obj",
                                                          "swell.env": ENVELOPE})
    # motion keys re-timed out of the copy's span
    for tr, tv, s, e in [("All at once", 0, 0, 60), ("One by one", 10, 20, 60),
                         ("One by one", 5, 0, 40), ("Chunks", 3, 0, 30)]:
        c = dict(base, **{"Motion File:": "motion.mot", "Keep Motion Structure:": "Yes",
                          "Transition option:": tr, "Transition value:": tv,
                          "Starting frame:   ": s, "Ending frame:    ": e,
                          "#40": 5, "#41": 5, "#42": 5, "#43": 5, "#44": 5})
        lcase("l-retime-%s-%d-%d-%d" % (tr.replace(" ", ""), tv, s, e), [lrun(c)],
              files={"motion.mot": MOTION})
    # wide random placement boxes
    for lo, hi in [(-50000, 50000), (-20000, 12000), (0, 40000), (-100, 100), (1, 2)]:
        c = dict(base, **{"Placement option:": "Random", "Start Coord (X,Y,Z):  ": [lo, lo, lo],
                          "End Coord (X,Y,Z):    ": [hi, hi, hi]})
        lcase("l-wide-%d-%d" % (lo, hi), [lrun(c)])
    # refusals
    for s, e, tr, tv in [(60, 30, "All at once", 0), (0, 0, "All at once", 0),
                         (0, 60, "One by one", -10), (0, 60, "Chunks", -3),
                         (0, 10, "One by one", 40), (30, 30, "All at once", 0)]:
        c = dict(base, **{"Starting frame:   ": s, "Ending frame:    ": e,
                          "Transition option:": tr, "Transition value:": tv})
        lcase("l-refuse-%d-%d-%s-%d" % (s, e, tr.replace(" ", ""), tv), [lrun(c)])
    lcase("l-missing-motion", [lrun(dict(base, **{"Motion File:": "none.mot"}))])
    lcase("l-bad-motion", [lrun(dict(base, **{"Motion File:": "bad.mot"}))],
          files={"bad.mot": "LWMO\n1\n9\nx\n"})
    lcase("l-bad-env", [lrun(dict(base, **{"Morph Obj.:": "morph.obj", "Morph Env.:": "bad.env"}))],
          files={"bad.env": "LWEN\n2\n", "morph.obj": "@cube.obj"})
    lcase("l-missing-object", [lrun(base)], files={"proj.lwo": None})
    lcase("l-missing-target", [lrun(dict(base, **{"Target File:": "nothere.lwo"}))])
    lcase("l-missing-project", [lrun(None, proj="nothere")])
    lcase("l-bad-project", [lrun(None, proj="bad")], files={"bad.qdl": "garbage\n"})
    lcase("l-qdl-suffix", [lrun(base, proj="proj.qdl")])
    lcase("l-produce-unloaded", [{"dialogs": [{"title": MAIN, "set": {"": "Produce"}},
                                              {"title": MAIN, "set": {"": "DONE"}}]}])
    # Save / Load round trips, the motion flag after Load, an emptied Save field
    save_motion = dict(base, **{"Motion File:": "motion.mot", "Keep Motion Structure:": "No",
                                "#40": 3, "#41": 3, "#42": 3, "#43": 3, "#44": 3})
    lcase("l-rt-save-load", [lrun(save_motion, actions=("Save", "DONE")),
                             lrun(None, actions=("Produce", "DONE"))],
          files={"motion.mot": MOTION})
    lcase("l-rt-save-load-2proc", [lrun(save_motion, actions=("Save", "DONE"))],
          files={"motion.mot": MOTION})
    lcase("l-rt-flag-carry", [lrun(save_motion, actions=("Produce", "DONE")),
                              lrun(None, actions=("Produce", "DONE"), proj="other")],
          files={"motion.mot": MOTION, "other.qdl": "@proj.qdl"})
    lcase("l-rt-empty-save", [{"dialogs": [
        {"title": MAIN, "set": {"Project File:": "proj", "": "Load"}},
        {"title": MAIN, "set": {"Project File:": "", "": "Save"}},
        {"title": MAIN, "set": {"": "Produce"}},
        {"title": MAIN, "set": {"": "DONE"}}]}])
    lcase("l-rt-save-other", [{"dialogs": [
        {"title": MAIN, "set": {"Project File:": "proj", "": "Load"}},
        {"title": MAIN, "set": {"Project File:": "copy", "": "Save"}},
        {"title": MAIN, "set": {"": "DONE"}}]}])
    lcase("l-rt-save-qdl", [{"dialogs": [
        {"title": MAIN, "set": {"Project File:": "proj", "": "Load"}},
        {"title": MAIN, "set": {"Project File:": "copy.qdl", "": "Save"}},
        {"title": MAIN, "set": {"": "DONE"}}]}])
    # a Load of a Layout-written project: the motion flag follows the loaded name
    lcase("l-load-layout-motion", [lrun(None, proj="saved")],
          files={"saved.qdl": "@saved_withmotion.qdl", "motion.mot": MOTION, "saved.lwo": "@proj.lwo"})
    lcase("l-load-layout-nomotion", [lrun(None, proj="saved")],
          files={"saved.qdl": "@saved_nomotion.qdl", "saved.lwo": "@proj.lwo"})
    lcase("l-load-after-motion", [lrun(dict(base, **{"Motion File:": "motion.mot",
                                                      "Ending frame:    ": 90}), proj="proj"),
                                  lrun(None, proj="saved")],
          files={"saved.qdl": "@saved_nomotion.qdl", "motion.mot": MOTION, "saved.lwo": "@proj.lwo"})
    for svc in ["LWPanelServices", "Info Messages"]:
        lcase("l-without-%s" % svc.split()[0], [lrun(base)], args=["--without", svc])
    lcase("l-version", [lrun(base)], args=["--host-version", "2"])
    lcase("l-panel-fail", [{"dialogs": [{"title": MAIN, "fail": "create"}]}])
    lcase("l-display", [lrun(base)], args=["--display", "800x600"])


# ---------------------------------------------------------------------------------------------
# Running.


def put(path, content, inputs):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    if isinstance(content, str) and content.startswith("@"):
        src = content[1:]
        src = inputs.get(src, src)
        shutil.copyfile(src, path)
    else:
        with open(path, "w") as f:
            f.write(content)


def run_case(case, bindir, wd, inputs):
    if os.path.exists(wd):
        shutil.rmtree(wd)
    os.makedirs(os.path.join(wd, "out"))
    for name, content in case["files"].items():
        if content is None:
            continue
        put(os.path.join(wd, name), content, inputs)
    with open(os.path.join(wd, "script.json"), "w") as f:
        json.dump(case["script"], f, indent=1)
    cmd = []
    if case["clock"]:
        cmd += FAKETIME
    if case["host"] == "modeler":
        cmd += [os.path.join(bindir, "quendal-modeler")]
        for opt, key in [("--template", "template"), ("--clipboard", "clipboard")]:
            v = case[key]
            if v:
                src = v[1:] if v.startswith("@") else inputs[v]
                shutil.copyfile(src, os.path.join(wd, "in_" + os.path.basename(src)))
                cmd += [opt, "in_" + os.path.basename(src)]
        cmd += ["--save-model", "model.lwo"]
    else:
        cmd += [os.path.join(bindir, "quendal-layout")]
    cmd += ["--script", "script.json", "--log", "log.jsonl"] + case["args"]
    for step in case.get("pre", []):
        if step[0] == "mkdir":
            os.makedirs(os.path.join(wd, step[1]), exist_ok=True)
    if case.get("pre") and any(s[0] == "copy" for s in case["pre"]):
        os.makedirs(os.path.join(wd, "old"), exist_ok=True)
    p = subprocess.run(cmd, cwd=wd, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
    for s in case.get("pre", []):
        if s[0] == "copy":
            dst = os.path.join(wd, s[2])
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            if os.path.exists(os.path.join(wd, s[1])):
                shutil.copyfile(os.path.join(wd, s[1]), dst)
    with open(os.path.join(wd, "_stdout"), "wb") as f:
        f.write(p.stdout)
    with open(os.path.join(wd, "_stderr"), "wb") as f:
        f.write(p.stderr)
    with open(os.path.join(wd, "_rc"), "w") as f:
        f.write("%d\n" % p.returncode)


def all_files(d):
    out = {}
    for base, _, names in os.walk(d):
        for n in names:
            full = os.path.join(base, n)
            out[os.path.relpath(full, d)] = full
    return out


def event_key(e):
    return e.get("ev", "") + ":" + str(e.get("name", e.get("kind", e.get("op", ""))))


def log_summary(la, lb):
    """What kinds of log events differ: changed arguments per command, events added or removed."""
    ea, eb = [json.loads(x) for x in la], [json.loads(x) for x in lb]
    counts = {}

    def bump(k):
        counts[k] = counts.get(k, 0) + 1

    ka, kb = [event_key(e) for e in ea], [event_key(e) for e in eb]
    if ka == kb:
        ops = [("equal", 0, len(ka), 0, len(kb))]
    else:
        ops = difflib.SequenceMatcher(None, ka, kb, autojunk=False).get_opcodes()
    for tag, i1, i2, j1, j2 in ops:
        if tag == "equal" or (tag == "replace" and i2 - i1 == j2 - j1):
            for x, y in zip(ea[i1:i2], eb[j1:j2]):
                if x == y:
                    continue
                if event_key(x) != event_key(y):
                    bump("%s -> %s" % (event_key(x), event_key(y)))
                elif x.get("ev") == "command":
                    for n, (u, v) in enumerate(zip(x.get("args", []), y.get("args", []))):
                        if u != v:
                            bump("%s arg%d" % (x["name"], n))
                    if x.get("result") != y.get("result"):
                        bump("%s result" % x["name"])
                else:
                    keys = sorted(k for k in set(x) | set(y) if x.get(k) != y.get(k))
                    bump("%s %s" % (event_key(x), ",".join(keys)))
            continue
        for e in ka[i1:i2]:
            bump("removed " + e)
        for e in kb[j1:j2]:
            bump("added " + e)
    return ["summary: " + "; ".join("%s x%d" % kv for kv in sorted(counts.items()))]


def turn(v, degrees, axis):
    """The Modeler host's rotation of a direction (left-handed, as its ROTATE does)."""
    t = degrees * math.pi / 180
    c, s = math.cos(t), math.sin(t)
    x, y, z = v
    if axis == "X":
        return (x, y * c + z * s, -y * s + z * c)
    if axis == "Y":
        return (-z * s + x * c, y, z * c + x * s)
    return (x * c + y * s, -x * s + y * c, z)


def alignment_pairs(lines):
    """Per copy, its last two ROTATEs when they are the alignment's Z-then-X pair, else None."""
    copies, current = [], None
    for line in lines:
        e = json.loads(line)
        if e.get("ev") != "command":
            continue
        if e["name"] == "PASTE":
            current = []
            copies.append(current)
        elif e["name"] == "ROTATE" and current is not None:
            current.append((e["args"][0][1], e["args"][1][1]))
    out = []
    for rs in copies:
        out.append(rs[-2:] if len(rs) >= 2 and [r[1] for r in rs[-2:]] == ["Z", "X"] else None)
    return out


def alignment_check(la, lb):
    """Copies whose alignment turns changed, and how many of them stand on a normal with nx = 0
    (the alignment repair keeps those bit for bit, so any such copy is a regression)."""
    pa, pb = alignment_pairs(la), alignment_pairs(lb)
    changed = suspicious = 0
    for x, y in zip(pa, pb):
        if x == y or y is None:
            continue
        changed += 1
        v = (0.0, 1.0, 0.0)
        for degrees, axis in y:
            v = turn(v, degrees, axis)
        if abs(v[0]) < 1e-12:
            suspicious += 1
    return "alignment: %d copies turned differently, %d of them with nx = 0%s" % (
        changed, suspicious, " (REGRESSION)" if suspicious else "")


def compare(a, b, limit=6):
    """The differing files of two case folders, each with its first differing lines."""
    fa, fb = all_files(a), all_files(b)
    diffs = []
    for rel in sorted(set(fa) | set(fb)):
        if rel not in fa or rel not in fb:
            diffs.append((rel, ["only in %s" % ("old" if rel in fa else "new")]))
            continue
        da, db = open(fa[rel], "rb").read(), open(fb[rel], "rb").read()
        if da == db:
            continue
        try:
            la, lb = da.decode().splitlines(), db.decode().splitlines()
        except UnicodeDecodeError:
            diffs.append((rel, ["binary: %d vs %d bytes" % (len(da), len(db))]))
            continue
        lines = []
        if rel.endswith(".jsonl") and (len(la) == len(lb) or len(la) + len(lb) < 20000):
            try:
                lines += log_summary(la, lb)
                if any('"name":"ROTATE"' in x for x in la[:5000]):
                    lines.append(alignment_check(la, lb))
            except ValueError:
                pass
        if len(la) == len(lb):
            # same line count: list the differing lines by position (fast on large logs)
            rows = [i for i in range(len(la)) if la[i] != lb[i]]
            lines.append("%d of %d lines differ" % (len(rows), len(la)))
            for i in rows[:limit]:
                lines += ["@%d" % (i + 1), "  - " + la[i][:300], "  + " + lb[i][:300]]
            diffs.append((rel, lines))
            continue
        for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, la, lb).get_opcodes():
            if tag == "equal":
                continue
            lines.append("@%d-%d/%d-%d %s" % (i1 + 1, i2, j1 + 1, j2, tag))
            lines += ["  - " + x[:300] for x in la[i1:min(i2, i1 + 2)]]
            lines += ["  + " + x[:300] for x in lb[j1:min(j2, j1 + 2)]]
            if len(lines) > limit * 5:
                lines.append("  ...")
                break
        diffs.append((rel, lines))
    return diffs


def make_inputs(out, old_bin):
    """Writes the shared inputs, and the Layout project file made once by the older Modeler."""
    d = os.path.join(out, "inputs")
    os.makedirs(d, exist_ok=True)
    inputs = {}
    for name, text in templates().items():
        with open(os.path.join(d, name), "w") as f:
            f.write(text)
        inputs[name] = os.path.join(d, name)
    inputs["ex_terrain.obj"] = os.path.join(EXAMPLES, "terrain.obj")
    inputs["old_terrain.obj"] = os.path.join(EXAMPLES, "terrain.obj")
    old_examples = os.path.join(os.path.dirname(os.path.dirname(old_bin.rstrip("/"))), "examples")
    if os.path.exists(os.path.join(old_examples, "terrain.obj")):
        inputs["old_terrain.obj"] = os.path.join(old_examples, "terrain.obj")
    inputs["old_examples"] = old_examples
    # the Layout cases' project: 9 copies over the hills, made once with the older Modeler
    pw = os.path.join(d, "projrun")
    case = {"name": "proj", "host": "modeler", "script": {"runs": [
        mrun([G(n=9, seed=11, keep="Yes", surf="Yes")], name="proj")]},
        "template": "hills.obj", "clipboard": "cube.obj", "args": [], "clock": True,
        "files": {}, "pre": []}
    run_case(case, old_bin, pw, inputs)
    inputs["proj.qdl"] = os.path.join(pw, "proj.qdl")
    inputs["proj.lwo"] = os.path.join(pw, "proj.lwo")
    # a Modeler project whose stored name is "old/rocks"
    ow = os.path.join(d, "oldrun")
    case["script"] = {"runs": [mrun([G(n=5, seed=1, keep="Yes")], name="old/rocks")]}
    os.makedirs(os.path.join(ow, "old"), exist_ok=True)
    case["pre"] = [("mkdir", "old")]
    run_case(case, old_bin, ow, inputs)
    inputs["old.qdl"] = os.path.join(ow, "old", "rocks.qdl")
    # Layout-written projects (they store the file names), one naming a motion file, one not
    for tag, motion in [("withmotion", "motion.mot"), ("nomotion", "")]:
        lw = os.path.join(d, "layout_" + tag)
        conf = {"Starting frame:   ": 0, "Ending frame:    ": 90, "Motion File:": motion,
                "Keep Motion Structure:": "Yes", "#40": 4, "#41": 4, "#42": 4, "#43": 4, "#44": 4}
        script = {"runs": [{"dialogs": [
            {"title": MAIN, "set": {"Project File:": "proj", "": "Load"}},
            {"title": MAIN, "set": {"": "Configure"}},
            {"title": CONF, "set": conf},
            {"title": MAIN, "set": {"Project File:": "saved", "": "Save"}},
            {"title": MAIN, "set": {"": "DONE"}}]}]}
        run_case({"name": tag, "host": "layout", "script": script, "args": [], "clock": True,
                  "files": {"proj.qdl": "@proj.qdl", "motion.mot": MOTION}}, old_bin, lw, inputs)
        inputs["saved_%s.qdl" % tag] = os.path.join(lw, "saved.qdl")
    return inputs


def run_examples(bindir, wd, exdir):
    if os.path.exists(wd):
        shutil.rmtree(wd)
    os.makedirs(wd)
    for f in os.listdir(exdir):
        if os.path.isfile(os.path.join(exdir, f)):
            shutil.copyfile(os.path.join(exdir, f), os.path.join(wd, f))
    mod = [os.path.join(bindir, "quendal-modeler"), "--template", "terrain.obj", "--clipboard",
           "rock.obj", "--script", "modeler.json", "--log", "modeler.jsonl",
           "--save-model", "terrain_with_rocks.lwo"]
    lay = [os.path.join(bindir, "quendal-layout"), "--script", "layout.json", "--log",
           "layout.jsonl"]
    outs = []
    for cmd in (mod, lay):
        p = subprocess.run(cmd, cwd=wd, stdin=subprocess.DEVNULL, capture_output=True)
        outs.append(b"rc %d\n" % p.returncode + p.stdout + p.stderr)
    with open(os.path.join(wd, "_out"), "wb") as f:
        f.write(b"".join(outs))


def run_steps(bindir, wd, folders, steps):
    """Runs host steps ("modeler ARGS..." or "layout ARGS...") in turn in a folder holding the
    given folders' files, under the frozen clock; each step's output and status go to files."""
    if os.path.exists(wd):
        shutil.rmtree(wd)
    os.makedirs(wd)
    for folder in folders:
        for f in sorted(os.listdir(folder)):
            src = os.path.join(folder, f)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(wd, f), dirs_exist_ok=True)
            elif f != "steps":
                shutil.copyfile(src, os.path.join(wd, f))
                if f.endswith(".tmp"):
                    # A temporary a case brings stands for one a killed run left long ago.
                    old = os.path.getmtime(os.path.join(wd, f)) - 3600
                    os.utime(os.path.join(wd, f), (old, old))
    for n, (host, args) in enumerate(steps, 1):
        cmd = ["env", "TZ=UTC"] + FAKETIME + [os.path.join(bindir, "quendal-" + host)] + args
        p = subprocess.run(cmd, cwd=wd, stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        with open(os.path.join(wd, "_step%d" % n), "wb") as f:
            f.write(b"rc %d\n" % p.returncode + p.stdout + b"--- stderr\n" + p.stderr)


def suite_cases(old_examples):
    """The script cases the test suites keep as files: the cross-platform cases (each a folder
    with its scripts and a `steps` list) and the recipe scripts the fuzzers start from."""
    import shlex
    cases = []
    windows = os.path.join(ROOT, "tests", "windows")
    cdir = os.path.join(windows, "cases")
    if os.path.isdir(cdir):
        for name in sorted(os.listdir(cdir)):
            lines = open(os.path.join(cdir, name, "steps")).read().splitlines()
            if "backslashes" in lines:
                continue  # written with Windows names
            steps = []
            for line in lines:
                if line.startswith("#"):
                    continue
                parts = shlex.split(line)
                if parts and parts[0] in ("modeler", "layout"):
                    steps.append((parts[0], parts[1:]))
            cases.append(("suite-" + name, [EXAMPLES, os.path.join(windows, "inputs"),
                                            os.path.join(cdir, name)], steps))
    seeds = os.path.join(ROOT, "tests", "fuzz", "seeds")
    if os.path.isdir(seeds):
        steps, folders = [], [EXAMPLES]
        for kind in ("modeler", "layout"):
            d = os.path.join(seeds, kind + "_script_fuzz")
            if not os.path.isdir(d):
                continue
            folders.append(d)
            for f in sorted(os.listdir(d)):
                if f.endswith(".json") and f not in ("modeler.json", "layout.json"):
                    args = ["--script", f, "--log", f + ".jsonl"]
                    if kind == "modeler":
                        args = ["--template", "terrain.obj", "--clipboard", "rock.obj",
                                "--save-model", f + ".lwo"] + args
                    steps.append((kind, args))
        cases.append(("suite-recipes", folders, steps))
    return cases


def report_case(label, a, b, report):
    """Compares the old run's folder `a` with the new one's `b`, prints the case's line and adds
    what differs to `report`; 1 when anything differs, 0 when not."""
    diffs = compare(a, b)
    print("%-50s %s" % (label, "DIFF " + " ".join(r for r, _ in diffs) if diffs else "same"))
    if diffs:
        report.append("== " + label)
        for rel, lines in diffs:
            report.append("  " + rel)
            report += ["    " + x for x in lines]
    return int(bool(diffs))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    old_bin, new_bin, out = [os.path.abspath(x) for x in sys.argv[1:4]]
    prefixes = sys.argv[4:]
    os.makedirs(out, exist_ok=True)
    inputs = make_inputs(out, old_bin)
    build_modeler_cases()
    build_layout_cases()
    cases = MODELER_CASES + LAYOUT_CASES
    if prefixes:
        cases = [c for c in cases if any(c["name"].startswith(p) for p in prefixes)]
    report = []
    ndiff = 0
    for case in cases:
        a, b = os.path.join(out, "old", case["name"]), os.path.join(out, "new", case["name"])
        run_case(case, old_bin, a, inputs)
        run_case(case, new_bin, b, inputs)
        ndiff += report_case(case["name"], a, b, report)
    for label, exdir in [("ex-old", inputs["old_examples"]), ("ex-new", EXAMPLES)]:
        if prefixes and not any(label.startswith(p) for p in prefixes):
            continue
        if not os.path.isdir(exdir):
            continue
        a, b = os.path.join(out, "old", label), os.path.join(out, "new", label)
        run_examples(old_bin, a, exdir)
        run_examples(new_bin, b, exdir)
        ndiff += report_case(label, a, b, report)
    for label, folders, steps in suite_cases(inputs["old_examples"]):
        if prefixes and not any(label.startswith(p) for p in prefixes):
            continue
        a, b = os.path.join(out, "old", label), os.path.join(out, "new", label)
        run_steps(old_bin, a, folders, steps)
        run_steps(new_bin, b, folders, steps)
        ndiff += report_case(label, a, b, report)
    with open(os.path.join(out, "report.txt"), "w") as f:
        f.write("\n".join(report) + "\n")
    print("%d cases, %d differ; details in %s" % (len(cases), ndiff, os.path.join(out, "report.txt")))
    return 0


if __name__ == "__main__":
    sys.exit(main())
