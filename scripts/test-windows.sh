#!/usr/bin/env bash
# The Windows build, proven under wine: installs what it needs (only what is missing), builds the
# Linux programs when needed, cross-builds quendal.dll, qndlpro.dll, quendal-modeler.exe and
# quendal-layout.exe into build-windows/, checks what the DLLs export and import, and runs the
# cases of tests/windows/cases (with the inputs of tests/windows/inputs and the example's files)
# with both builds: every project, scene, object and log file the Windows programs write must be
# byte-identical to the Linux programs', and the exit codes and messages equal. Cases marked
# `clock` depend on the calendar time, which faketime fixes on Linux but cannot fix under wine:
# there the Windows run must give the same exit codes, the same files, and scenes that the Layout
# host read back. Then the ZIP archive is made and its programs run the example.
# Usage: scripts/test-windows.sh [CASE...]   (no argument: every case)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
linux="${QDL_BUILD_DIR:-$here/build}"
win="$here/build-windows"
cases="$here/tests/windows/cases"
inputs="$here/tests/windows/inputs"
started=$SECONDS
say() { echo "test-windows: $*"; }

# ---- set-up ---------------------------------------------------------------------------------
bash "$here/scripts/setup.sh"
packages=(g++-mingw-w64-i686 wine wine32:i386)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # The 32-bit wine needs the i386 architecture.
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---- builds ---------------------------------------------------------------------------------
jobs="$(nproc)"
# Only what the comparison runs is built on Linux (an existing build keeps its other settings).
if [ -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$linux" >/dev/null
else
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$linux" -j"$jobs" --target quendal qndlpro quendal-modeler quendal-layout \
  qdl_math_digest >/dev/null
cmake -S "$here" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQDL_BUILD_TESTS=OFF -DQDL_BUILD_BENCH=OFF >/dev/null
cmake --build "$win" -j"$jobs" >/dev/null
say "built in $((SECONDS - started))s"

failures=0
fault() {
  echo "test-windows: FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---- what the DLLs export and what everything imports ----------------------------------------
objdump=i686-w64-mingw32-objdump
for dll in quendal.dll qndlpro.dll; do
  # The names of the export table: the lines after "[Ordinal/Name Pointer] Table" up to a blank.
  exports="$($objdump -p "$win/bin/$dll" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')"
  [ "$exports" = "_mod_descrip" ] || fault "$dll exports '${exports//$'\n'/ }', not exactly _mod_descrip"
done
for file in quendal.dll qndlpro.dll quendal-modeler.exe quendal-layout.exe; do
  # Statically linked: nothing beyond the system's own DLLs.
  for imported in $($objdump -p "$win/bin/$file" | sed -n 's/^\s*DLL Name: //p'); do
    case "${imported,,}" in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll) ;;
      *) fault "$file needs $imported" ;;
    esac
  done
done

# ---- wine -----------------------------------------------------------------------------------
# A private prefix in the build tree; no debug output, no display, no offer to install Mono or
# Gecko on the first run.
export WINEPREFIX="$win/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  say "setting up the wine prefix"
  mkdir -p "$WINEPREFIX"
  timeout 300 wineboot --init >"$win/wineboot.log" 2>&1 || {
    cat "$win/wineboot.log" >&2
    say "wineboot failed"
    exit 1
  }
  # Lets the first run's setup finish writing the prefix.
  timeout 120 wineserver -w || true
fi
# One wine server for all the runs (one may still be running), ended when the script ends.
wineserver -p 2>/dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

# ---- the project's own elementary functions give the same bits --------------------------------
if ! diff <("$linux/bin/qdl_math_digest") <(wine "$win/bin/qdl_math_digest.exe" | tr -d '\r') >&2; then
  fault "sin, cos, acos, atan2 or log give other bits on Windows"
fi

# ---- the cases ------------------------------------------------------------------------------
# run PLATFORM CASE: copies the inputs and the case's files into a fresh folder and runs each
# step of the case's `steps` file there; each step's exit code, standard output and standard
# error go to files beside the folder (carriage returns dropped).
run_case() {
  local platform="$1" name="$2" work="$win/compare/$1/$2"
  rm -rf "$work" "$work".step*
  mkdir -p "$work"
  cp "$here"/examples/{terrain.obj,rock.obj,rock_morph.obj,swoop.mot,swell.env,modeler.json,layout.json} "$work"/
  cp -r "$inputs"/. "$work"/
  cp -r "$cases/$name"/. "$work"/
  rm -f "$work/steps"
  # The temporaries a case brings stand for those a killed run left long ago.
  find "$work" -name '*.tmp' -exec touch -d '1 hour ago' {} +
  # A case written with Windows names runs on Linux with '/' for each '\'.
  local slashes=0
  if [ "$platform" = linux ] && grep -qx backslashes "$cases/$name/steps"; then
    slashes=1
    sed -i 's#\\\\#/#g' "$work"/*.json
  fi
  local n=0 host args program
  while read -r host rest; do
    case "$host" in '' | '#'* | clock | backslashes) continue ;; esac
    n=$((n + 1))
    [ $slashes -eq 1 ] && rest="${rest//\\//}"
    eval "args=($rest)"
    if [ "$platform" = linux ]; then
      program=(env TZ=UTC faketime -f '2026-01-01 00:00:00' "$linux/bin/quendal-$host")
    else
      program=(wine "$win/bin/quendal-$host.exe")
    fi
    local rc=0
    (cd "$work" && "${program[@]}" "${args[@]}" >"$work.step$n.out" 2>"$work.step$n.err" </dev/null) || rc=$?
    echo "$rc" >"$work.step$n.rc"
    sed -i 's/\r$//' "$work.step$n.out" "$work.step$n.err"
  done <"$cases/$name/steps"
}

# compare CASE: the Windows run against the Linux run.
compare_case() {
  local name="$1" l="$win/compare/linux/$1" w="$win/compare/windows/$1" clock=0
  grep -qx clock "$cases/$name/steps" && clock=1
  if grep -qx backslashes "$cases/$name/steps"; then
    # Compared with each '\' (and each "\\" of a JSON string) read as '/'.
    local f
    for f in $(find "$w" "$l" -type f) "$w".step* "$l".step*; do
      LC_ALL=C sed -i 's#\\\\#/#g; s#\\#/#g' "$f"
    done
  fi
  local f
  for f in "$l".step*; do
    local part="${f##*/}"
    if [ $clock -eq 1 ] && [ "${f##*.}" = out ]; then
      # The read-back summaries count what the calendar time decided; the messages must agree.
      if ! diff <(grep -v '^scene ' "$f") <(grep -v '^scene ' "$win/compare/windows/$part") >/dev/null; then
        fault "$name: ${part#"$name".} differs"
      fi
    elif ! cmp -s "$f" "$win/compare/windows/$part"; then
      fault "$name: ${part#"$name".} differs"
      diff "$f" "$win/compare/windows/$part" | head -5 >&2 || true
    fi
  done
  # No temporary is left but those the case brought (of targets it does not save).
  local t
  for t in $(cd "$w" && find . -name '*.tmp'); do
    [ -e "$cases/$name/$t" ] || fault "$name: the Windows run left the temporary $t"
  done
  local lfiles wfiles
  lfiles="$(cd "$l" && find . -type f | sort)"
  wfiles="$(cd "$w" && find . -type f | sort)"
  if [ "$lfiles" != "$wfiles" ]; then
    fault "$name: the Windows run wrote other files"
    diff <(echo "$lfiles") <(echo "$wfiles") | head -5 >&2 || true
  fi
  for f in $lfiles; do
    [ -f "$w/$f" ] || continue
    if [ $clock -eq 1 ]; then
      # The calendar time differs: the scenes must still have been read back, as many as on Linux.
      case "$f" in
        *.jsonl)
          [ "$(grep -c '"ev":"scene"' "$l/$f")" = "$(grep -c '"ev":"scene"' "$w/$f")" ] ||
            fault "$name: $f: not every scene was read back"
          if grep -q '"ev":"scene_error"' "$w/$f"; then fault "$name: $f: a scene could not be read back"; fi
          ;;
      esac
    elif ! cmp -s "$l/$f" "$w/$f"; then
      fault "$name: ${f#./} differs: $(cmp "$l/$f" "$w/$f" 2>&1 | head -1)"
    fi
  done
}

if [ $# -gt 0 ]; then
  selected=("$@")
else
  selected=()
  for d in "$cases"/*/; do selected+=("$(basename "$d")"); done
fi
for name in "${selected[@]}"; do
  [ -f "$cases/$name/steps" ] || {
    fault "no case $name"
    continue
  }
  run_case linux "$name"
  run_case windows "$name"
  compare_case "$name"
done

# ---- the ZIP archive for the package's users ------------------------------------------------
# Unpacked into a fresh folder, its hosts must find the DLLs beside them and run the example
# exactly as the build's own programs did.
(cd "$win" && rm -f quendal-*.zip && cpack -G ZIP >/dev/null)
archive="$(ls "$win"/quendal-*.zip)"
rm -rf "$win/package-check"
mkdir -p "$win/package-check/unpacked" "$win/package-check/example"
(cd "$win/package-check/unpacked" && cmake -E tar xf "$archive")
packaged="$(ls -d "$win"/package-check/unpacked/*/)"
for f in quendal.dll qndlpro.dll quendal-modeler.exe quendal-layout.exe; do
  [ -f "$packaged/$f" ] || fault "the archive holds no $f"
done
if [ -f "$packaged/quendal-modeler.exe" ] && [ -f "$packaged/quendal-layout.exe" ]; then
  ex="$win/package-check/example"
  cp "$here"/examples/{terrain.obj,rock.obj,rock_morph.obj,swoop.mot,swell.env,modeler.json,layout.json} "$ex"/
  (cd "$ex" &&
    wine "$packaged/quendal-modeler.exe" --template terrain.obj --clipboard rock.obj \
      --script modeler.json --log modeler.jsonl --save-model terrain_with_rocks.lwo \
      --preview modeler-preview.png &&
    wine "$packaged/quendal-layout.exe" --script layout.json --log layout.jsonl \
      --preview layout-preview.png --ground terrain.obj --preview-frames 0,40,80,120 \
      --gltf rocks.glb --html rocks.html) >/dev/null ||
    fault "the packaged hosts cannot run the example"
  for f in guide.md images/modeler-preview.png images/layout-preview.png; do
    [ -f "$packaged/$f" ] || fault "the archive holds no $f"
  done
  if [ -d "$win/compare/linux/example" ]; then
    for f in rocks.qdl rocks.lwo rocks.lws terrain_with_rocks.lwo modeler.jsonl layout.jsonl \
      modeler-preview.png layout-preview.png rocks.glb rocks.html; do
      cmp -s "$ex/$f" "$win/compare/linux/example/$f" ||
        fault "the packaged example's $f differs from the Linux build's"
    done
  fi
  # The guide's pictures are the ones the Windows hosts draw.
  for f in modeler-preview.png layout-preview.png; do
    cmp -s "$packaged/images/$f" "$ex/$f" || fault "the guide's $f differs from the one drawn on Windows"
  done
fi

# ---- the loader's refusals on Windows ---------------------------------------------------------
refused() {
  local rc=0
  wine "$win/bin/$1" --plugin "$2" --script "$here/examples/layout.json" >/dev/null 2>&1 </dev/null || rc=$?
  [ $rc -eq 4 ] || fault "$1 --plugin $2 exits with $rc, not 4"
}
refused quendal-layout.exe "$win/bin/no-such-plugin.dll"
refused quendal-layout.exe "$win/bin/quendal.dll"
refused quendal-modeler.exe "$win/bin/qndlpro.dll"
refused quendal-modeler.exe "$win/bin/qdl_math_digest.exe"

# ---- refusals only Windows can show here ----------------------------------------------------
# Targets with the read-only attribute (wine gives it to files without write permission, even for
# root, whom Linux lets write them): every writer refuses, writes nothing and leaves no
# temporary. And the NUL device where a file is expected.
if [ -d "$win/compare/windows/save-over-existing" ]; then
  ro="$win/read-only"
  rm -rf "$ro"
  cp -r "$win/compare/windows/save-over-existing" "$ro"
  targets=(over.qdl over.lwo over.lws model.lwo model.png sheet.png)
  chmod a-w "${targets[@]/#/$ro/}"
  before="$(cd "$ro" && md5sum "${targets[@]}")"
  temporaries="$(cd "$ro" && find . -name '*.tmp' | sort)"
  expect() { # expect LOG TEXT: the run's output holds the line
    grep -qF -- "$2" "$1" || fault "read-only targets: no \"$2\" in $(basename "$1")"
  }
  (cd "$ro" && wine "$win/bin/quendal-modeler.exe" --template terrain.obj --clipboard rock.obj \
    --script m.json --log m-ro.jsonl --save-model model.lwo --preview model.png) \
    >"$ro.modeler" 2>&1 </dev/null || true
  sed -i 's/\r$//' "$ro.modeler"
  expect "$ro.modeler" "error: Could not write project file over.qdl."
  expect "$ro.modeler" "quendal-modeler: cannot save the model: cannot create model.lwo (Permission denied)"
  expect "$ro.modeler" "quendal-modeler: preview: cannot write model.png: Permission denied"
  (cd "$ro" && wine "$win/bin/quendal-layout.exe" --script l.json --log l-ro.jsonl --preview sheet.png) \
    >"$ro.layout" 2>&1 </dev/null || true
  sed -i 's/\r$//' "$ro.layout"
  expect "$ro.layout" "info: Cannot create Scene file over.lws!"
  expect "$ro.layout" "info: Cannot create project file over.qdl!"
  [ "$(cd "$ro" && md5sum "${targets[@]}")" = "$before" ] || fault "read-only targets: a file was changed"
  [ "$(cd "$ro" && find . -name '*.tmp' | sort)" = "$temporaries" ] || fault "read-only targets: a temporary was left"
  chmod -R u+w "$ro"
fi
device() { # device HOST ARGS...: NUL where a file is expected is refused with exit code 2
  local rc=0 out
  out="$(cd "$win" && wine "$win/bin/quendal-$1.exe" "${@:2}" 2>&1 </dev/null | tr -d '\r')" || rc=$?
  [ $rc -eq 2 ] || fault "quendal-$1 ${*:2}: exit code $rc, not 2"
  [[ "$out" == *"NUL is a device, not a file"* || "$out" == *"NUL: is a device, not a file"* ]] ||
    fault "quendal-$1 ${*:2}: '$out'"
}
device modeler --template NUL --clipboard "$here/examples/rock.obj" --script "$here/examples/modeler.json"
device modeler --template "$here/examples/terrain.obj" --script NUL
device layout --script NUL
# NUL given as the target of a write is written where it is: the run succeeds and leaves no
# temporary and no file of that name.
nul="$win/nul-targets"
rm -rf "$nul"
mkdir -p "$nul"
cp "$here"/examples/{terrain.obj,rock.obj,modeler.json} "$nul"/
rc=0
(cd "$nul" && wine "$win/bin/quendal-modeler.exe" --template terrain.obj --clipboard rock.obj --script modeler.json \
  --log NUL --save-model NUL --preview NUL --record NUL) >"$nul.out" 2>&1 </dev/null || rc=$?
[ $rc -eq 0 ] || fault "NUL as every target of the Modeler host: exit code $rc ($(tr -d '\r' <"$nul.out" | tail -1))"
[ -z "$(cd "$nul" && find . -name '*.tmp' -o -iname 'nul')" ] || fault "NUL as a target: a file was left in its place"

elapsed=$((SECONDS - started))
if [ $failures -gt 0 ]; then
  say "$failures failure(s) in ${#selected[@]} cases (${elapsed}s)"
  exit 1
fi
say "${#selected[@]} cases: the Windows build's files and logs equal the Linux build's (${elapsed}s)"
