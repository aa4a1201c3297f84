# Shared by scripts/run and scripts/test: install what is missing, build.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${RONDAS_BUILD_DIR:-$ROOT/build}"

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc
  libquazip1-qt6-dev libpugixml-dev libsqlite3-dev libgl-dev zlib1g-dev
  libvmime-dev unixodbc-dev tdsodbc libxlsxwriter-dev clang-format
  postgresql-15 postgresql-client-15
  python3 python3-openpyxl
  xvfb xauth adwaita-icon-theme fonts-dejavu-core file
  scdoc desktop-file-utils appstream
)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "A instalar: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# RONDAS_CMAKE_ARGS adds configure options (the sanitizer build uses it); in CI
# every warning is an error.
build() {
  if [ ! -f "$BUILD/build.ninja" ]; then
    local extra=()
    [ "${CI:-}" != true ] || extra+=(-DRONDAS_WERROR=ON)
    # shellcheck disable=SC2206
    extra+=(${RONDAS_CMAKE_ARGS:-})
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}"
  fi
  cmake --build "$BUILD" -j2
}
