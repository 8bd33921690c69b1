#!/usr/bin/python3
"""Writes a whisper model with random weights in the legacy ggml format.

The library's real loader and inference run on it; the words it recognises are meaningless. The
shapes are those of a multilingual model (vocabulary 51865, so language detection runs) with a small
width. "tiny" has 4 + 4 layers of 6 heads (the tiny alignment heads read text layers 2 and 3);
"base" has the base model's 6 + 6 layers, width 512 and 8 heads (about 148 MB).

Usage: make_whisper_model.py OUTPUT [tiny|base]
"""

import os
import random
import struct
import sys

SIZES = {
    # layers, width, heads
    "tiny": (4, 96, 6),
    "base": (6, 512, 8),
}
N_VOCAB = 51865
N_FILE_VOCAB = 50257  # text tokens; the loader adds the special ones
N_AUDIO_CTX = 1500
N_TEXT_CTX = 448
N_MELS = 80
N_FFT = 201
FTYPE_F16 = 1
F32, F16 = 0, 1

# Random small values by their bytes, so even 148 MB is written in a moment: an f16 of exponent 2^-6
# (|x| in [0.0156, 0.031)) with random sign and mantissa, and likewise an f32. The generator has a
# fixed seed, so every build makes the same model and the library decodes it the same way.
F16_HIGH = bytes(((r & 0x83) | 0x24) for r in range(256))
F32_BYTE2 = bytes((0x80 | (r & 0x7F)) for r in range(256))
F32_BYTE3 = bytes(((r & 0x80) | 0x3C) for r in range(256))


GENERATOR = random.Random(int(os.environ.get("KD_WHISPER_MODEL_SEED", "1")))


def random_bytes(count):
    return GENERATOR.randbytes(count)


def random_f16(count):
    data = bytearray(random_bytes(2 * count))
    data[1::2] = bytes(data[1::2]).translate(F16_HIGH)
    return bytes(data)


def random_f32(count):
    data = bytearray(random_bytes(4 * count))
    data[2::4] = bytes(data[2::4]).translate(F32_BYTE2)
    data[3::4] = bytes(data[3::4]).translate(F32_BYTE3)
    return bytes(data)


def constant_f32(count, value):
    return struct.pack("<f", value) * count


def tensor(out, name, dims, kind, data):
    encoded = name.encode()
    out.write(struct.pack("<iii", len(dims), len(encoded), kind))
    out.write(struct.pack("<%di" % len(dims), *dims))
    out.write(encoded)
    out.write(data)


def matrix(out, name, cols, rows):
    tensor(out, name, [cols, rows], F16, random_f16(cols * rows))


def norm(out, name, width):
    tensor(out, name + ".weight", [width], F32, constant_f32(width, 1.0))
    tensor(out, name + ".bias", [width], F32, constant_f32(width, 0.0))


def bias(out, name, width):
    tensor(out, name, [width], F32, constant_f32(width, 0.0))


def attention(out, prefix, width):
    matrix(out, prefix + ".query.weight", width, width)
    bias(out, prefix + ".query.bias", width)
    matrix(out, prefix + ".key.weight", width, width)
    matrix(out, prefix + ".value.weight", width, width)
    bias(out, prefix + ".value.bias", width)
    matrix(out, prefix + ".out.weight", width, width)
    bias(out, prefix + ".out.bias", width)


def mlp(out, prefix, width):
    norm(out, prefix + ".mlp_ln", width)
    matrix(out, prefix + ".mlp.0.weight", width, 4 * width)
    bias(out, prefix + ".mlp.0.bias", 4 * width)
    matrix(out, prefix + ".mlp.2.weight", 4 * width, width)
    bias(out, prefix + ".mlp.2.bias", width)


def vocabulary():
    words = [bytes([b]) for b in range(256)]
    words += [b" w%d" % i for i in range(N_FILE_VOCAB - 256 - 2)]
    words += [b",", b"."]
    return words


def write(path, size):
    layers, width, heads = SIZES[size]
    with open(path + ".partial", "wb") as out:
        out.write(struct.pack("<I", 0x67676D6C))
        out.write(struct.pack("<11i", N_VOCAB, N_AUDIO_CTX, width, heads, layers, N_TEXT_CTX, width, heads, layers,
                              N_MELS, FTYPE_F16))
        out.write(struct.pack("<ii", N_MELS, N_FFT))
        out.write(constant_f32(N_MELS * N_FFT, 0.01))
        words = vocabulary()
        out.write(struct.pack("<i", len(words)))
        for word in words:
            out.write(struct.pack("<I", len(word)))
            out.write(word)

        tensor(out, "encoder.positional_embedding", [width, N_AUDIO_CTX], F32, random_f32(width * N_AUDIO_CTX))
        # Convolutions must be f16 in an f16 model: the library aborts on f32 ones.
        tensor(out, "encoder.conv1.weight", [3, N_MELS, width], F16, random_f16(3 * N_MELS * width))
        tensor(out, "encoder.conv1.bias", [1, width], F32, constant_f32(width, 0.0))
        tensor(out, "encoder.conv2.weight", [3, width, width], F16, random_f16(3 * width * width))
        tensor(out, "encoder.conv2.bias", [1, width], F32, constant_f32(width, 0.0))
        for i in range(layers):
            prefix = "encoder.blocks.%d" % i
            mlp(out, prefix, width)
            norm(out, prefix + ".attn_ln", width)
            attention(out, prefix + ".attn", width)
        norm(out, "encoder.ln_post", width)

        tensor(out, "decoder.positional_embedding", [width, N_TEXT_CTX], F32, random_f32(width * N_TEXT_CTX))
        matrix(out, "decoder.token_embedding.weight", width, N_VOCAB)
        norm(out, "decoder.ln", width)
        for i in range(layers):
            prefix = "decoder.blocks.%d" % i
            mlp(out, prefix, width)
            norm(out, prefix + ".attn_ln", width)
            attention(out, prefix + ".attn", width)
            norm(out, prefix + ".cross_attn_ln", width)
            attention(out, prefix + ".cross_attn", width)
    os.replace(path + ".partial", path)


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[2] not in SIZES):
        sys.stderr.write(__doc__)
        sys.exit(2)
    write(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else "tiny")
