#!/usr/bin/env bash
# Makes the .deb from the built tree with cpack in a folder of its own and
# checks it from outside: the file list and modes, the Depends field, the
# binaries, and the verdicts of desktop-file-validate, appstreamcli and
# lintian. Installs nothing. Skipped (exit 77) without cpack's own needs;
# a missing checker skips only its checks, with a line saying so.
set -u
cpack=$1
build=$2
source=$3
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() {  # name, condition command...
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED: $name"
    fi
}
# Runs a checker quietly; what it said is shown only when it fails.
verdict() {
    local out
    out=$("$@" 2>&1) && return 0
    echo "$out"
    return 1
}
have() {
    command -v "$1" >/dev/null && return 0
    echo "skipped: $1 is not installed (scripts/setup installs it), its checks were not run"
    return 1
}
for needed in dpkg dpkg-deb dpkg-shlibdeps readelf; do
    command -v "$needed" >/dev/null || { echo "SKIPPED: $needed is not installed"; exit 77; }
done
[ -f "$build/CPackConfig.cmake" ] || { echo "FAILED: $build has no CPackConfig.cmake"; exit 1; }

arch=$(dpkg --print-architecture)
deb="$work/quorvel_${version}_${arch}.deb"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAILED: cpack"
    exit 1
fi
if [ ! -f "$deb" ]; then
    echo "FAILED: cpack made no $(basename "$deb"); it made:"
    ls "$work"
    exit 1
fi

# The file list, exactly: nothing missing and nothing extra (headers, static
# libraries, build helpers).
dpkg-deb -c "$deb" >"$work/contents"
metainfos=$(awk '$6 ~ /^\.\/usr\/share\/metainfo\/.*\.metainfo\.xml$/ {print $6}' "$work/contents")
check "exactly one metainfo file" [ "$(echo "$metainfos" | grep -c .)" = 1 ]
app_id=$(basename "${metainfos%%$'\n'*}" .metainfo.xml)
cat >"$work/expected" <<LIST
./usr/bin/quorvel
./usr/bin/quorvel-demo-service
./usr/bin/quorvel-tool
./usr/share/applications/$app_id.desktop
./usr/share/doc/quorvel/changelog.gz
./usr/share/doc/quorvel/copyright
./usr/share/icons/hicolor/256x256/apps/quorvel.png
./usr/share/icons/hicolor/scalable/apps/quorvel.svg
./usr/share/man/man1/quorvel-demo-service.1.gz
./usr/share/man/man1/quorvel-tool.1.gz
./usr/share/man/man1/quorvel.1.gz
./usr/share/metainfo/$app_id.metainfo.xml
LIST
awk '$1 !~ /^d/ {print $6}' "$work/contents" | sort >"$work/files"
if ! diff -u "$work/expected" "$work/files" >"$work/files.diff"; then
    cat "$work/files.diff"
fi
check "the package holds exactly the expected files" cmp -s "$work/expected" "$work/files"
bad_modes=$(awk '{ mode = $1; owner = $2; path = $6
    want = (mode ~ /^d/ || path ~ /^\.\/usr\/bin\/./) ? "rwxr-xr-x" : "rw-r--r--"
    if (substr(mode, 2) != want || owner != "root/root") print mode, owner, path }' "$work/contents")
[ -z "$bad_modes" ] || echo "$bad_modes"
check "modes are 0755 for folders and programs, 0644 for files, owned by root" [ -z "$bad_modes" ]

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
check "package name" [ "$(field Package)" = quorvel ]
check "version is the project's" [ "$(field Version)" = "$version" ]
check "a long description" [ "$(field Description | wc -l)" -ge 4 ]
depends=$(field Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
depends_on() { echo "$depends" | grep -qx -- "$1"; }
for package in qt6-qpa-plugins fonts-material-design-icons-iconfont libqt6sql6-sqlite libsecret-1-0 \
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-pulseaudio \
    libc6 libqt6core6 libqt6quick6; do
    check "Depends names $package" depends_on "$package"
done
recommends=$(field Recommends | tr -d ' ' | tr ',' '\n')
for package in qt6-xdgdesktopportal-platformtheme qt6-gtk-platformtheme; do
    check "Recommends names $package" sh -c "echo '$recommends' | grep -qx -- '$package'"
done
# Every QML module the interface imports is a run-time dependency the
# linker cannot see. An import missing here needs its package in Depends
# (cmake/Packaging.cmake) and a line in this table.
declare -A qml_packages=(
    [QtQuick]=qml6-module-qtquick
    [QtQuick.Controls]=qml6-module-qtquick-controls
    [QtQuick.Controls.Basic]=qml6-module-qtquick-controls
    [QtQuick.Templates]=qml6-module-qtquick-templates
    [QtQuick.Layouts]=qml6-module-qtquick-layouts
    [QtQuick.Window]=qml6-module-qtquick-window
    [QtQuick.Dialogs]=qml6-module-qtquick-dialogs
    [QtQuick.Shapes]=qml6-module-qtquick-shapes
    [QtMultimedia]=qml6-module-qtmultimedia
    [QtQml]=libqt6qml6
    [QtQml.Models]=qml6-module-qtqml-models
    [QtQml.WorkerScript]=qml6-module-qtqml-workerscript
    [Qt.labs.folderlistmodel]=qml6-module-qt-labs-folderlistmodel
)
imports=$(grep -rhoE '^[[:space:]]*import[[:space:]]+[A-Za-z][A-Za-z0-9.]*' "$source/src/ui" --include='*.qml' |
          awk '{print $2}' | grep -vE '^Quorvel(\.|$)' | sort -u)
for module in $imports; do
    package=${qml_packages[$module]:-}
    if [ -z "$package" ]; then
        check "the QML import $module has a package in this test's table" false
    else
        check "Depends names $package (QML $module)" depends_on "$package"
    fi
done
# The dependencies of the QML modules themselves (Controls on Templates,
# Dialogs on the folder model, QtQuick on the QML models and worker scripts)
# are not declared by Debian's module packages.
for package in qml6-module-qtquick-templates qml6-module-qt-labs-folderlistmodel qml6-module-qtqml-models \
    qml6-module-qtqml-workerscript qml6-module-qtquick-layouts qml6-module-qtquick-shapes; do
    check "Depends names $package (imported by a QML module)" depends_on "$package"
done

# The unpacked tree.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in quorvel quorvel-tool quorvel-demo-service; do
    sections=$(readelf -S -W "$root/usr/bin/$program")
    check "$program is stripped" bash -c '! grep -qE "\.symtab|\.debug_|\.comment" <<<"$1"' _ "$sections"
    check "$program has no RPATH or RUNPATH" bash -c '! readelf -d "$1" | grep -qE "RPATH|RUNPATH"' _ \
        "$root/usr/bin/$program"
done
check "the stripped quorvel-tool runs" verdict "$root/usr/bin/quorvel-tool" --help
size=$(od -An -tu1 -j16 -N8 "$root/usr/share/icons/hicolor/256x256/apps/quorvel.png" | tr -s ' ')
check "the PNG icon is 256x256" [ "$size" = " 0 0 1 0 0 0 1 0" ]
changelog_version=$(gzip -dc "$root/usr/share/doc/quorvel/changelog.gz" | sed -n '1s/^quorvel (\([^)]*\)).*/\1/p')
check "the changelog's newest entry is $version (packaging/changelog)" [ "$changelog_version" = "$version" ]
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
check "the metainfo's release is $version" grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo"
check "the metainfo launches $app_id.desktop" \
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo"
check "the desktop entry runs quorvel" grep -qx "Exec=quorvel" "$root/usr/share/applications/$app_id.desktop"

if have desktop-file-validate; then
    check "desktop-file-validate" verdict desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
fi
if have appstreamcli; then
    check "appstreamcli validate --no-net" verdict appstreamcli validate --no-net "$metainfo"
fi
if have lintian; then
    # As root lintian only warns that it is root; the tags are the same.
    lintian --tag-display-limit 0 -I "$deb" >"$work/lintian.log" 2>&1
    grep -E '^(E|W): ' "$work/lintian.log"
    check "lintian reports no errors" bash -c '! grep -q "^E: " "$1"' _ "$work/lintian.log"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
