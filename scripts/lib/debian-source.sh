# shellcheck shell=sh
# Debian's own source packages, through a private apt configuration that
# adds deb-src entries for the machine's sources; sourced by the scripts
# that build a dependency from its source package. Needs $work, a scratch
# directory.
#
#   apt_private               prepares the configuration (once)
#   source_of PACKAGE VERSION  unpacks the source package into
#                              $work/PACKAGE-src and prints that path

apt_private() {
  apt_dir="$work/apt"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types: deb$/Types: deb deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt_dir/sources.list"
  else
    : >"$apt_dir/sources.list"
  fi
  cat >"$apt_dir/apt.conf" <<EOF
Dir::Etc::SourceList "$apt_dir/sources.list";
Dir::Etc::SourceParts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache::Archives "$apt_dir/archives";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "root";
EOF
  APT_CONFIG="$apt_dir/apt.conf" apt-get -q update >/dev/null
}

source_of() {
  (cd "$work" && APT_CONFIG="$work/apt/apt.conf" apt-get -q source --download-only "$1=$2" >/dev/null &&
    dpkg-source -x --no-check "$(ls "$1"_*.dsc | head -n 1)" "$1-src" >/dev/null)
  echo "$work/$1-src"
}
