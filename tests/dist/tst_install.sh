#!/usr/bin/env bash
# `cmake --install` of the build tree into a staging folder, moved elsewhere afterwards:
# the installed program must find its templates in share/rondas/Relatorios from its own
# folder, every template must be installed, and a client with no configuration must
# create the demo database in the user's data folder.
# Usage: tst_install.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tmp=$(mktemp -d)
client=""
trap '[ -n "$client" ] && kill "$client" 2>/dev/null; rm -rf "$tmp"' EXIT
export HOME=$tmp/home XDG_DATA_HOME=$tmp/home/.local/share XDG_CONFIG_HOME=$tmp/home/.config
unset RONDAS_CONFIG DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

DESTDIR=$tmp/stage cmake --install "$build_dir" >"$tmp/install.log" 2>&1 || {
    cat "$tmp/install.log"
    echo "FAIL: cmake --install"
    exit 1
}
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
[ -n "$(find "$tmp/stage" -path '*/etc/rondas/rondas.ini')" ] || fail "not installed: etc/rondas/rondas.ini"
# Moved away from the place it was installed for: only the relative way can find the data.
mv "$tmp/stage$prefix" "$tmp/moved"
tree=$tmp/moved

for f in bin/rondas bin/rondas-demogen share/applications/rondas.desktop \
    share/icons/hicolor/scalable/apps/rondas.svg share/metainfo/pt.velmora.rondas.metainfo.xml \
    share/bash-completion/completions/rondas share/man/man1/rondas.1.gz \
    share/man/man1/rondas-report.1.gz; do
    [ -e "$tree/$f" ] || fail "not installed: $f"
done
for template in "$source_dir"/resources/Relatorios/*.xlsx; do
    [ -f "$tree/share/rondas/Relatorios/$(basename "$template")" ] ||
        fail "template not installed: $(basename "$template")"
done
[ -e "$tree/bin/Relatorios" ] && fail "templates installed beside the program"

"$tree/bin/rondas" --version | grep -Eq '^rondas [0-9]' || fail "rondas --version"
"$tree/bin/rondas" report --version | grep -Eq '^rondas [0-9]' || fail "rondas report --version"

# A report from the installed program, on a small database of its own.
"$tree/bin/rondas-demogen" --driver sqlite --database "$tmp/demo.sqlite" --reads 300 \
    --days 7 --max-photos 2 >"$tmp/demogen.log" 2>&1 || fail "rondas-demogen"
printf '[Database]\nNomeDaBaseDados=%s\n[Scope]\nScopeKind=group\nScopeId=1\n' "$tmp/demo.sqlite" \
    >"$tmp/rondas.ini"
"$tree/bin/rondas" report weekly --config "$tmp/rondas.ini" --installation 1 \
    --out "$tmp/semana.xlsx" >"$tmp/report.log" 2>&1 || {
    cat "$tmp/report.log"
    fail "rondas report weekly from the installed tree"
}
[ "$(head -c 2 "$tmp/semana.xlsx" 2>/dev/null)" = PK ] || fail "no workbook written"

# The client with no configuration: the demo database appears in the data folder and
# the client stays up on it.
demo=$XDG_DATA_HOME/rondas/RondasDemo.sqlite
QT_QPA_PLATFORM=offscreen "$tree/bin/rondas" >"$tmp/client.log" 2>&1 &
client=$!
for _ in $(seq 200); do
    [ -f "$demo" ] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.1
done
[ -f "$demo" ] || fail "the client did not create $demo"
kill -0 "$client" 2>/dev/null || { cat "$tmp/client.log"; fail "the client ended"; }
kill "$client" 2>/dev/null
wait "$client" 2>/dev/null
client=""
[ -z "$(find "$XDG_DATA_HOME/rondas" -name '.*')" ] || fail "temporary files left in the data folder"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "install: all checks passed"
