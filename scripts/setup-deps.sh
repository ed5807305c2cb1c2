#!/bin/bash
# Installs the Debian packages the build and the tests need, then cross-builds the Windows libraries
# (OpenSSL 3 libcrypto, libcurl with libssl inside, zlib as z.dll, qrcodegen, gumbo-parser, GoogleTest,
# nlohmann-json headers) into a cache folder outside the checkout, keyed by the recipe.
# usage: setup-deps.sh [CACHE_DIR]     (default: $QM_CACHE, else ~/.cache/quilletmail)
# The last line printed is the dependency prefix (include/ lib/ bin/). A warm cache returns at once.
# Sources come from `apt-get source`, which apt checks against the archive's signed index; gumbo-parser
# falls back to the copy of the same release in third_party/ when the archive does not serve its tarball.
set -euo pipefail
CACHE=$(realpath -m "${1:-${QM_CACHE:-$HOME/.cache/quilletmail}}")
HERE=$(cd "$(dirname "$0")" && pwd)
TC="$HERE/../cmake/mingw-w64-x86_64.cmake"
JOBS=$(nproc)
T=x86_64-w64-mingw32
log() { echo "[setup-deps $(date +%H:%M:%S)] $*" >&2; }
SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
# Two checkouts setting up at once would wipe each other's output folder: one run at a time.
mkdir -p "$CACHE"
exec 9>"$CACHE/.setup.lock"
flock 9

# Bump when the build steps below change; package list edits do not need a rebuild.
RECIPE=qm-deps-4

# 1. Debian packages (apt runs only when something is missing)
PKGS="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
 mingw-w64-tools libz-mingw-w64-dev wine wine64 fonts-wine xvfb xauth imagemagick x11-utils cmake ninja-build
 openssl python3 g++ nlohmann-json3-dev googletest libgtest-dev libssl-dev libcurl4-openssl-dev
 dovecot-imapd python3-aiosmtpd fonts-dejavu-core fonts-liberation clang libclang-rt-14-dev libgumbo-dev"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  log "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  # keeps Debian from starting a system Dovecot on 143/993 while installing
  [ -e /usr/sbin/policy-rc.d ] || { printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null; $SUDO chmod +x /usr/sbin/policy-rc.d; }
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

# 2. Source tarballs: Debian's orig tarballs (needs deb-src lines)
SRC=$CACHE/src; mkdir -p "$SRC"
need_src=""
for p in openssl curl qr-code-generator; do ls "$SRC"/${p}_*.orig.tar.gz >/dev/null 2>&1 || need_src="$need_src $p"; done
# Asked for once: a mirror that does not serve it leaves a mark, and the copy in third_party/ is used.
GUMBO_MARK=$SRC/gumbo-parser.not-served
ls "$SRC"/gumbo-parser_*.orig.tar.gz >/dev/null 2>&1 || [ -e "$GUMBO_MARK" ] || need_src="$need_src gumbo-parser"
if [ -n "$need_src" ]; then
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    log "adding deb-src lines"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources | $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/debian-src.list >/dev/null
    fi
  fi
  $SUDO apt-get update -qq
  # Some mirrors 404 on the .dsc or .debian.tar.xz; only the orig tarball is used, so the exit code is
  # ignored here and the tarballs are checked below.
  (cd "$SRC" && { [ -n "$SUDO" ] || chown _apt "$SRC" 2>/dev/null || true; } && apt-get source --download-only $need_src >/dev/null 2>&1 || true)
fi
pick() { ls "$SRC"/$1 2>/dev/null | sort -V | tail -1; }
OSSL_TGZ=$(pick 'openssl_3.0.*.orig.tar.gz'); CURL_TGZ=$(pick 'curl_7.88.*.orig.tar.gz'); QR_TGZ=$(pick 'qr-code-generator_*.orig.tar.gz')
for f in "$OSSL_TGZ" "$CURL_TGZ" "$QR_TGZ"; do
  [ -n "$f" ] && gzip -t "$f" 2>/dev/null || { echo "setup-deps: a source tarball is missing or broken in $SRC ($f)" >&2; exit 1; }
done
GUMBO_TGZ=$(pick 'gumbo-parser_0.10.*.orig.tar.gz' || true)
if [ -n "$GUMBO_TGZ" ] && gzip -t "$GUMBO_TGZ" 2>/dev/null; then
  GUMBO_ID=$(basename "$GUMBO_TGZ")
else
  GUMBO_TGZ=""; touch "$GUMBO_MARK"
  GUMBO_TREE=$(cd "$HERE/../third_party/gumbo-parser" && pwd)
  GUMBO_ID=$(cd "$GUMBO_TREE" && cat src/*.c src/*.h | sha256sum | cut -c1-16)
  log "gumbo-parser: the archive does not serve its tarball; using $GUMBO_TREE"
fi

# 3. Cache key: recipe, toolchain file, tarball names, compiler version
KEY=$( (echo $RECIPE; cat "$TC"; basename -a "$OSSL_TGZ" "$CURL_TGZ" "$QR_TGZ"; echo "$GUMBO_ID"; $T-g++-posix --version | head -1) | sha256sum | cut -c1-12)
OUT=$CACHE/deps-$KEY
if [ -f "$OUT/.done" ]; then log "cache hit $OUT"; echo "$OUT"; exit 0; fi
B=$CACHE/build-$KEY; rm -rf "$B" "$OUT"; mkdir -p "$B" "$OUT"/{include,lib,bin}
log "building into $OUT (about 3 minutes)"

build_openssl() {
  tar xzf "$OSSL_TGZ" -C "$B"; cd "$B"/openssl-3.0.*
  # openssldir must not be a folder a plain user can create on Windows: libcrypto reads openssl.cnf there
  ./Configure mingw64 --cross-compile-prefix=$T- --prefix="$B/ossl" --libdir=lib \
    --openssldir="C:/Program Files/Common Files/SSL" shared no-tests no-legacy no-engine no-comp \
    no-ssl3 no-dtls no-srp no-ui-console no-makedepend -O2 > "$B/openssl.log" 2>&1
  make -j"$JOBS" build_libs >> "$B/openssl.log" 2>&1
  make install_dev >> "$B/openssl.log" 2>&1
  # Only libcrypto ships, so libssl goes inside libcurl.dll: a static libssl made of the shared build's
  # objects links against the libcrypto DLL (the plain libssl.a needs libcrypto internals).
  $T-ar rcs "$B/libssl-for-dll.a" $(find ssl crypto -name 'libssl-shlib-*.obj' ! -name '*.res.obj')
}
build_gtest() {
  cmake -S /usr/src/googletest -B "$B/gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$OUT" -DBUILD_GMOCK=OFF > "$B/gtest.log" 2>&1
  ninja -C "$B/gtest" install >> "$B/gtest.log" 2>&1
}
build_small() {
  tar xzf "$QR_TGZ" -C "$B"; local q; q=$(ls -d "$B"/[Qq][Rr]-[Cc]ode-generator-*/cpp)
  $T-g++-posix -std=c++17 -O2 -c "$q/qrcodegen.cpp" -o "$B/qrcodegen.o"
  $T-ar rcs "$OUT/lib/libqrcodegen.a" "$B/qrcodegen.o"
  cp "$q/qrcodegen.hpp" "$q/qrcodegen.cpp" "$OUT/include/"
  cp -r /usr/include/nlohmann "$OUT/include/"
  # Debian's mingw zlib is zlib1.dll; the program ships it as z.dll, so libcurl links an import library
  # that names z.dll (Windows finds DLLs by file name).
  cp /usr/$T/lib/zlib1.dll "$OUT/bin/z.dll"
  (cd "$B" && gendef - /usr/$T/lib/zlib1.dll 2>/dev/null | sed 's/^LIBRARY .*/LIBRARY "z.dll"/' > z.def)
  $T-dlltool -d "$B/z.def" -D z.dll -l "$OUT/lib/libz.dll.a"
  cp /usr/$T/include/zlib.h /usr/$T/include/zconf.h "$OUT/include/"
}
build_gumbo() {
  local g
  if [ -n "$GUMBO_TGZ" ]; then
    tar xzf "$GUMBO_TGZ" -C "$B"; g=$(dirname "$(ls "$B"/*/src/gumbo.h | head -1)")
  else
    g=$GUMBO_TREE/src
  fi
  mkdir -p "$B/gumbo"
  for c in "$g"/*.c; do
    $T-gcc-posix -std=gnu99 -O2 -c "$c" -o "$B/gumbo/$(basename "$c" .c).o" || return 1
  done
  $T-ar rcs "$OUT/lib/libgumbo.a" "$B"/gumbo/*.o
  cp "$g/gumbo.h" "$g/tag_enum.h" "$OUT/include/"
}
t0=$SECONDS
build_gtest & g=$!; build_small & s=$!; build_gumbo > "$B/gumbo.log" 2>&1 & u=$!
if ! (build_openssl); then tail -20 "$B/openssl.log" >&2; exit 1; fi
wait $g || { tail -20 "$B/gtest.log" >&2; exit 1; }
wait $s
wait $u || { tail -20 "$B/gumbo.log" >&2; exit 1; }
log "openssl, gtest, qrcodegen, gumbo, json, zlib: $((SECONDS-t0)) s"
cp -r "$B/ossl/include/openssl" "$OUT/include/"; cp "$B/ossl/lib/libcrypto.dll.a" "$OUT/lib/"
cp "$B/ossl/bin/libcrypto-3-x64.dll" "$OUT/bin/"

t1=$SECONDS
tar xzf "$CURL_TGZ" -C "$B"
cmake -S "$B"/curl-7.88.* -B "$B/curl" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TC" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$B/curl-inst" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DCURL_USE_OPENSSL=ON -DOPENSSL_INCLUDE_DIR="$OUT/include" -DSSL_EAY="$B/libssl-for-dll.a" -DLIB_EAY="$OUT/lib/libcrypto.dll.a" \
  -DCURL_ZLIB=ON -DZLIB_INCLUDE_DIR="$OUT/include" -DZLIB_LIBRARY="$OUT/lib/libz.dll.a" \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_RTSP=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TELNET=ON \
  -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_GOPHER=ON -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON \
  -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_FILE=ON -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_NGHTTP2=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DENABLE_MANUAL=OFF -DENABLE_THREADED_RESOLVER=ON > "$B/curl.log" 2>&1 \
  || { tail -20 "$B/curl.log" >&2; exit 1; }
ninja -C "$B/curl" install >> "$B/curl.log" 2>&1 || { tail -20 "$B/curl.log" >&2; exit 1; }
cp -r "$B/curl-inst/include/curl" "$OUT/include/"; cp "$B/curl-inst/lib/libcurl.dll.a" "$OUT/lib/"
cp "$B/curl-inst/bin/libcurl.dll" "$OUT/bin/"
log "curl: $((SECONDS-t1)) s"

# The three DLLs may import only each other and Windows system DLLs.
$T-strip --strip-unneeded "$OUT"/bin/*.dll
for d in "$OUT"/bin/*.dll; do
  bad=$($T-objdump -p "$d" | awk '/DLL Name/{print $3}' | grep -v -i -E '^(kernel32|msvcrt|advapi32|user32|ws2_32|crypt32|bcrypt|libcrypto-3-x64|z)\.dll$' || true)
  [ -z "$bad" ] || { echo "setup-deps: unexpected import in $d: $bad" >&2; exit 1; }
done
rm -rf "$B"; touch "$OUT/.done"
log "done in $SECONDS s"
echo "$OUT"
