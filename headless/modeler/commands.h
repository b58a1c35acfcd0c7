// The Modeler host's commands: their names and codes, argument checking, and the geometry each
// one applies to its operands.
//
// Operands: the visible points and polygons of the edited layers; in selection mode 1, when any
// of those is selected, the selected visible polygons and the selected visible points together
// with the visible points of the selected visible polygons.  Operands are taken in layer order,
// then creation order.
#pragma once

#include <string>

#include "host/values.h"
#include "model.h"

namespace qm {

// Command codes, as `lookupCommand` gives them; 0 is no command.
enum CommandCode {
    kNoCommand = 0,
    kPaste,
    kSelHide,
    kSelUnhide,
    kMove,
    kRotate,
    kScale,
    kFixedFlex,
    kTaper,
    kTwist,
    kBend,
    kJitter,
    kTriple,
    kSave,
    kSetLayer,
    kCommandEnd
};

// The code of a command name (exact spelling), 0 when there is no such command.
int lookupCommand(const char *name);
// The name of a code, null for an unknown code.
const char *commandName(int code);

// Runs a command: 0 success, 1 unknown code, 2 wrong argument count or kinds (or a value the
// command cannot take, such as an unknown axis letter), 3 a file that cannot be written.
// `error`, when given, receives a one-line reason for a nonzero result.
int executeCommand(Model &model, int code, int argCount, const RequestValue *args,
                   int selectionMode, std::string *error = nullptr);

// ---- the commands themselves ----------------------------------------------------------------

enum Axis { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };
enum class JitterType { Uniform, Gaussian, Normal, Radial };

// PASTE: false when the first edited layer cannot take the clipboard's elements.
bool paste(Model &model);
// SEL_HIDE: hides the selected visible elements of the edited layers (all visible ones when
// none is selected), or the unselected ones.
void selHide(Model &model, bool selected);
void selUnhide(Model &model);
void move(Model &model, const Vec3 &offset, int mode);
void rotate(Model &model, double degrees, int axis, const Vec3 &centre, int mode);
void scale(Model &model, const Vec3 &factor, const Vec3 &centre, int mode);
void fixedFlex(Model &model, int axis, double start, double end);
void taper(Model &model, const Vec3 &factor, const Vec3 &centre, int mode);
void twist(Model &model, double degrees, int axis, const Vec3 &centre, int mode);
void bend(Model &model, double degrees, double direction, const Vec3 &centre, int mode);
void jitter(Model &model, const Vec3 &radius, JitterType type, const Vec3 &centre, int mode);
void triple(Model &model, int mode);
// SAVE: false with a reason when the file cannot be written.
bool save(Model &model, const std::string &path, std::string &error);
// setlayer: false for a mask without any layer of the model or with bits beyond it.
bool setLayer(Model &model, uint32_t mask);

// ---- geometry helpers (shared with the tests) -----------------------------------------------

// Turns q by the package's left-handed rotation about an axis: about X
// y' = y cos + z sin, z' = -y sin + z cos, and cyclically for Y (z, x) and Z (x, y).
Vec3 rotateAbout(const Vec3 &q, int axis, double cosine, double sine);
// Turns q by `radians` about the unit axis k in the same left-handed sense.
Vec3 rotateAboutVector(const Vec3 &q, const Vec3 &k, double radians);
// The same given the cosine and sine of the angle.
Vec3 turnAboutVector(const Vec3 &q, const Vec3 &k, double cosine, double sine);
// Splits a polygon, given its points' positions, into triangles of indices into that list:
// the fan from the first point when convex, otherwise ear clipping in the polygon's plane.
// Always n - 2 triangles for n >= 3 points, in the polygon's winding.
std::vector<std::array<uint32_t, 3>> triangulate(const std::vector<Vec3> &points);

}  // namespace qm
