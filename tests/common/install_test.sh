#!/bin/sh
# Installs the build into a temporary prefix, and packs it as a .deb, and runs the installed
# hosts with scripts, without --plugin: each must find its plug-in in PREFIX/lib/quendal/.
#   install_test.sh BUILD_DIR SOURCE_DIR [deb]
set -eu
build=$1
source=$2
what=${3:-install}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "install_test: $*" >&2; exit 1; }

if [ "$what" = deb ]; then
    command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed: skipped"; exit 0; }
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
        { cat "$tmp/cpack.log" >&2; fail "cpack -G DEB failed"; }
    deb=$(ls "$tmp"/pkg/*.deb)
    dpkg-deb -c "$deb" >"$tmp/contents"
    for f in ./usr/bin/quendal-modeler ./usr/bin/quendal-layout ./usr/lib/quendal/quendal.so \
             ./usr/lib/quendal/qndlpro.so ./usr/share/doc/quendal/guide.md \
             ./usr/share/doc/quendal/images/modeler-preview.png ./usr/share/doc/quendal/copyright \
             ./usr/share/doc/quendal/examples/terrain.obj ./usr/share/man/man1/quendal-modeler.1.gz \
             ./usr/share/man/man1/quendal-layout.1.gz; do
        grep -q " $f\$" "$tmp/contents" || fail "the package lacks $f"
    done
    dpkg-deb -f "$deb" Package | grep -qx quendal || fail "the package is not named quendal"
    if [ "$(id -u)" -eq 0 ] && command -v man >/dev/null; then
        # Installed with dpkg into a root of its own, `man quendal-layout` finds the page.
        root=$tmp/dpkg-root
        mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
        : >"$root/var/lib/dpkg/status"
        dpkg --root="$root" --force-depends --force-not-root -i "$deb" >"$tmp/dpkg.log" 2>&1 ||
            { cat "$tmp/dpkg.log" >&2; fail "dpkg -i failed"; }
        MANPATH="$root/usr/share/man" MANWIDTH=100 man quendal-layout 2>&1 | grep -q -- "--preview-frames" ||
            fail "man quendal-layout does not show the page after dpkg -i"
    fi
    dpkg-deb -x "$deb" "$tmp/root"
    prefix=$tmp/root/usr
else
    cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" ||
        { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
    prefix=$tmp/prefix
    for f in bin/quendal-modeler bin/quendal-layout lib/quendal/quendal.so lib/quendal/qndlpro.so \
             share/doc/quendal/guide.md share/doc/quendal/images/layout-preview.png \
             share/doc/quendal/copyright share/man/man1/quendal-modeler.1.gz \
             share/man/man1/quendal-layout.1.gz; do
        [ -f "$prefix/$f" ] || fail "$f is not installed"
    done
fi
[ ! -e "$prefix/bin/quendal.so" ] || fail "a plug-in beside the host would hide the installed layout"

# The man pages read, each with its options and exit statuses.
if command -v man >/dev/null; then
    for host in quendal-modeler quendal-layout; do
        MANWIDTH=100 man -l "$prefix/share/man/man1/$host.1.gz" >"$tmp/$host.man" 2>&1 ||
            fail "man -l cannot read the page of $host"
        for word in "$host" --script --preview --version "Exit statuses"; do
            grep -q -- "$word" "$tmp/$host.man" || fail "the man page of $host does not mention $word"
        done
    done
    grep -q -- "--triple-template" "$tmp/quendal-modeler.man" || fail "the Modeler page lacks its options"
    grep -q -- "--preview-frames" "$tmp/quendal-layout.man" || fail "the Layout page lacks its options"
fi
# The files the installed guide names are installed beside it.
for f in examples/run.sh examples/modeler.json examples/layout.json examples/terrain.obj \
         examples/presets/run.sh examples/presets/gentle-rocks.modeler.json; do
    [ -f "$prefix/share/doc/quendal/$f" ] || fail "the guide names $f, which is not installed"
done
[ ! -e "$prefix/share/doc/quendal/examples/output" ] || fail "an example's output was installed"
grep -q "tinyobjloader" "$prefix/share/doc/quendal/copyright" || fail "the copyright file names no bundled licence"

mkdir "$tmp/work"
cd "$tmp/work"
cat >modeler.json <<'JSON'
{"runs": [{"dialogs": [
  {"title": "QuendalLite/Pro", "set": {"Settings:": "Global", " ": "Continue"}},
  {"title": "QuendalLite/Pro Global Settings", "set": {"Number Of Copies:": 25, "Random Seed:": 5,
   "Avoid random seed regeneration:": "Yes"}},
  {"title": "QuendalLite/Pro", "set": {"Project filename:": "rocks", "": "Save", " ": "Completed"}}]}]}
JSON
cat >layout.json <<'JSON'
{"runs": [{"dialogs": [
  {"title": "Quendal3DPro Layout Plug-in (V1.0)", "set": {"Project File:": "rocks", "": "Load"}},
  {"title": "Quendal3DPro Layout Plug-in (V1.0)", "set": {"": "Configure"}},
  {"title": "Quendal3DPro Settings for *", "set": {"Ending frame:": 60, "End Scaling (X,Y,Z):": [1, 1, 1]}},
  {"title": "Quendal3DPro Layout Plug-in (V1.0)", "set": {"": "Produce"}},
  {"title": "Quendal3DPro Layout Plug-in (V1.0)", "set": {"": "DONE"}}]}]}
JSON
"$prefix/bin/quendal-modeler" --template "$source/examples/terrain.obj" --clipboard "$source/examples/rock.obj" \
    --script modeler.json >modeler.out 2>&1 || { cat modeler.out >&2; fail "the installed Modeler host failed"; }
"$prefix/bin/quendal-layout" --script layout.json --require-scene >layout.out 2>&1 ||
    { cat layout.out >&2; fail "the installed Layout host failed"; }
[ -s rocks.qdl ] && [ -s rocks.lwo ] && [ -s rocks.lws ] || fail "the files were not written"
grep -q "rocks.lwo" rocks.lws || fail "the scene names no copy"
grep -q "scene rocks.lws: 26 objects (1 hidden)" layout.out || { cat layout.out >&2; fail "the scene did not load back"; }
echo "installed hosts ran from $prefix"
