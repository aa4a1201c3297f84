# A newcomer's machine: a bare Debian 12 root (debootstrap minbase) with nothing
# of the host's installed software in it. Sourced by scripts/ci.
#   fresh_root_new DIR       unpack the cached base root into DIR (debootstrap once)
#   fresh_root_mount DIR     mount proc, sys and dev inside it
#   fresh_root_run DIR CMD   run CMD (bash) in /srv/rondas inside it, as root, clean env
#   fresh_root_remove DIR    unmount everything below DIR and delete it
# The base root is kept as a tarball in RONDAS_CI_CACHE (default /var/cache/rondas-ci).

FRESH_CACHE="${RONDAS_CI_CACHE:-/var/cache/rondas-ci}"
FRESH_TARBALL="$FRESH_CACHE/debian-bookworm-minbase.tar"

fresh_base_tarball() {
  [ -f "$FRESH_TARBALL" ] && return 0
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
  local mirror tmp
  mirror=$(sed -n 's/^URIs: *\([^ ]*\/debian\)\/\?$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  mkdir -p "$FRESH_CACHE"
  tmp=$(mktemp -d /var/tmp/rondas-debootstrap.XXXXXX)
  echo "debootstrap --variant=minbase bookworm ($mirror)"
  if ! debootstrap --variant=minbase bookworm "$tmp" "$mirror" >"$FRESH_CACHE/debootstrap.log" 2>&1; then
    tail -n 20 "$FRESH_CACHE/debootstrap.log"
    rm -rf "$tmp"
    echo "debootstrap falhou" >&2
    return 1
  fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$tmp/etc/apt/sources.list.d/"
    rm -f "$tmp/etc/apt/sources.list"
  fi
  chmod 755 "$tmp"
  tar -C "$tmp" -cf "$FRESH_TARBALL.part" . && mv "$FRESH_TARBALL.part" "$FRESH_TARBALL"
  rm -rf "$tmp"
}

fresh_root_new() {
  local dir="$1"
  fresh_base_tarball
  mkdir -p "$dir"
  tar -C "$dir" -xf "$FRESH_TARBALL"
  # mktemp makes 0700 folders (and tar gives "/" the mode it was packed with): as
  # "/" of the root that would shut out every user but root (apt's _apt, postgres).
  chmod 755 "$dir"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  mkdir -p "$dir/srv"
}

fresh_root_mount() {
  local dir="$1"
  mount -t proc proc "$dir/proc"
  # rslave: unmounting inside the root must never reach the host's own mounts.
  mount --rbind /sys "$dir/sys" && mount --make-rslave "$dir/sys"
  mount --rbind /dev "$dir/dev" && mount --make-rslave "$dir/dev"
}

fresh_root_run() {
  local dir="$1"
  shift
  chroot "$dir" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /srv/rondas && $*" </dev/null
}

fresh_root_remove() {
  local dir="$1"
  [ -n "$dir" ] && [ -d "$dir" ] || return 0
  local m
  for m in dev sys proc; do
    if mountpoint -q "$dir/$m"; then
      umount -R "$dir/$m" 2>/dev/null || umount -R -l "$dir/$m" 2>/dev/null || true
    fi
  done
  # Never delete through a mount that is still there.
  if grep -q " $dir/" /proc/mounts; then
    echo "aviso: $dir ainda tem sistemas de ficheiros montados; não é apagado" >&2
    return 0
  fi
  rm -rf "$dir"
}
