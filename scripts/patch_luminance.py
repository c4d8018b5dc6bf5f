#!/usr/bin/env python3
# Brightness of a patch of a PNG screenshot (8-bit RGB or RGBA): mean, standard deviation, 10-90% spread.
#   python3 scripts/patch_luminance.py shot.png X0 Y0 X1 Y1   (the patch as fractions of the width and height, y down)
# Standard library only.
import sys, zlib, struct, math
def read_png(path):
    data = open(path, 'rb').read()
    assert data[:8] == b'\x89PNG\r\n\x1a\n'
    pos = 8; idat = b''; w = h = 0; ct = 0
    while pos < len(data):
        n = struct.unpack('>I', data[pos:pos+4])[0]; t = data[pos+4:pos+8]; c = data[pos+8:pos+8+n]
        if t == b'IHDR': w, h, bd, ct = struct.unpack('>IIBB', c[:10])
        elif t == b'IDAT': idat += c
        pos += 12 + n
    ch = {2: 3, 6: 4}[ct]
    raw = zlib.decompress(idat); stride = w * ch
    rows = []; prev = bytearray(stride); i = 0
    for y in range(h):
        f = raw[i]; i += 1; line = bytearray(raw[i:i+stride]); i += stride
        for x in range(stride):
            a = line[x-ch] if x >= ch else 0; b = prev[x]; c = prev[x-ch] if x >= ch else 0
            if f == 1: line[x] = (line[x] + a) & 255
            elif f == 2: line[x] = (line[x] + b) & 255
            elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line); prev = line
    return w, h, ch, rows
path = sys.argv[1]; x0, y0, x1, y1 = map(float, sys.argv[2:6])
w, h, ch, rows = read_png(path)
vals = []
for y in range(int(y0*h), int(y1*h)):
    r = rows[y]
    for x in range(int(x0*w), int(x1*w)):
        R, G, B = r[x*ch]/255, r[x*ch+1]/255, r[x*ch+2]/255
        vals.append(0.2126*R + 0.7152*G + 0.0722*B)
vals.sort(); n = len(vals); m = sum(vals)/n
sd = math.sqrt(sum((v-m)**2 for v in vals)/n)
print(f"{path}: patch {x0:.2f}-{x1:.2f} x {y0:.2f}-{y1:.2f}: mean {m:.3f}, std {sd:.3f}, p90-p10 {vals[int(n*0.9)]-vals[int(n*0.1)]:.3f}, max-min {vals[-1]-vals[0]:.3f}")
