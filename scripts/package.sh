#!/usr/bin/env bash
# Builds the Debian package (CPack, from build/) and runs the desktop's and Debian's own
# checks on what it installs: desktop-file-validate on the desktop entries,
# appstreamcli validate on the AppStream metadata (no errors, no warnings), lintian on the
# package (no errors, no warnings). Leaves build/booth_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
rm -f build/booth_*.deb
(cd build && cpack -G DEB)
deb=$(ls build/booth_*.deb)
echo "== $deb"
desktop-file-validate packaging/org.boothshow.Booth.desktop packaging/booth-banner.desktop
echo "desktop-file-validate: the desktop entries are valid"
appstreamcli validate --no-net --strict build/packaging/org.boothshow.Booth.metainfo.xml
# Lintian warns about running as root, which the check itself is not about.
lintian --fail-on error,warning "$deb" 2> >(grep -v "running with root privileges" >&2)
echo "lintian: no errors, no warnings"
