#!/usr/bin/env bash
# Builds the label reader fuzz target with clang's libFuzzer and runs it for
# a bounded time: labeldoc/fuzz/run.sh [seconds, default 60]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${QX_FUZZ_DIR:-$root/build/fuzz}"
mkdir -p "$out/corpus"
# A seed with every kind and a 1-bit picture, so the run starts inside the format.
python3 - "$out/corpus/seed.qxs" <<'PY'
import struct, sys
bmp_rows = bytes([0x40, 0, 0, 0, 0x80, 0, 0, 0])
info = struct.pack('<IiiHHIIiiII', 40, 3, 2, 1, 1, 0, len(bmp_rows), 0, 0, 0, 0)
pal = bytes([0, 0, 0, 0, 255, 255, 255, 0])
bmp = b'BM' + struct.pack('<IHHI', 14 + 40 + 8 + 8, 0, 0, 62) + info + pal + bmp_rows
page = bytes([7, 0]) + struct.pack('<HH', 10, 10) + bytes(10)
head = b'QXSerwer  ' + bytes([61]) + struct.pack('<HHBB', 60, 40, 0x33, 0) + page + struct.pack('<H', 96) + bytes(56)
kinds = [1, 2, 3, 4, 5, 6]
text = struct.pack('<hh', 1, 2) + bytes(4) + bytes([0]) + struct.pack('<Hb', 0, 0) + bytes([12, 8]) + b'Arial'.ljust(30, b'\0') + b'Tekst'.ljust(51, b'\0') + bytes([1, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0])
field = bytes([5]) + struct.pack('<hhH', 1, 2, 10) + bytes(2) + bytes([0]) + struct.pack('<Hb', 0, 0) + bytes([12, 8]) + b'Arial'.ljust(30, b'\0') + bytes([20, 0x11, 0, 0, 0, 0, 255, 255, 255, 1, 0, 0, 0])
barcode = struct.pack('<hh', 1, 2) + bytes([26, 0, 20, 0, 2, 0, 2, 1, 0, 0, 0, 255, 255, 255, 3, 0, 0, 0])
line = struct.pack('<hhhh', 1, 2, 3, 4) + bytes([0, 1, 1, 0, 0, 0]) + bytes(7)
shape = struct.pack('<hhhhhh', 1, 2, 3, 4, 5, 5) + bytes([0, 1, 0, 0, 1, 0, 0, 0, 255, 255, 255]) + bytes(4)
image = struct.pack('<hhhh', 1, 2, 3, 4) + bytes([0]) + bmp + bytes([1]) + bytes(10)
data = head + bytes([len(kinds)]) + bytes(kinds) + text + field + barcode + line + shape + image + struct.pack('<H', 0xAA55)
open(sys.argv[1], 'wb').write(data)
PY
srcs=("$root"/labeldoc/*.cpp "$root"/lib/lang/*.cpp "$root"/lib/errors/*.cpp "$root"/lib/foundation/*.cpp
      "$root"/platform/rtl/*.cpp "$root"/platform/system/*.cpp "$root"/platform/registry/*.cpp)
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" \
  "$root/labeldoc/fuzz/label_reader_fuzz.cpp" "${srcs[@]}" -o "$out/label_reader_fuzz" -lpthread
"$out/label_reader_fuzz" -max_total_time="${1:-60}" -max_len=4096 "$out/corpus"
