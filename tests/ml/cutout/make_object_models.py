#!/usr/bin/python3
"""Stand-ins for the object model files, with the real input and output names, element types and
shapes, so that the real loading, verifying and inference code runs on them.

The encoder turns the red channel of the picture into every feature map (red 255 gives 1, black 0).
The decoders make their masks from that red map (logit +10 on red, -10 elsewhere) and the video
decoder's score from the sum of the labels plus twice the largest value of its 64 x 64 map, so a
padding label (-1) on a picture without red gives a score <= 0. Each file of the download is padded to
the size of the real file (an unknown trailing protobuf field of sparse zeros, sparse zeros after the
external weights, trailing spaces after the JSON), and manifest.json lists every file's size and
SHA-256 for the test's table.

usage: make_object_models.py OUTPUT_FOLDER
Writes OUTPUT_FOLDER/object/ (the nine files), OUTPUT_FOLDER/manifest.json and
OUTPUT_FOLDER/variants/ (a single-image decoder with fixed centred squares of 10, 30 and 60 % of the
grid, an encoder whose "feats1" is half as large, an encoder with a renamed output, an Identity
model).
"""
import hashlib
import json
import math
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = [helper.make_opsetid("", 17)]
SIZES = {
    "dfine-s-coco.onnx": 41535197,
    "prompt_encoder_mask_decoder.onnx": 213114,
    "prompt_encoder_mask_decoder.onnx_data": 20958208,
    "sam2-vision_encoder.onnx": 134335567,
    "sam2-mask_decoder.onnx": 17794355,
    "sam2-memory_attention.onnx": 32364264,
    "sam2-memory_encoder.onnx": 5616496,
    "sam2-pointer_tpos.onnx": 67289,
    "sam2-constants.json": 9922,
}
F = TensorProto.FLOAT


def const(name, values, dtype=np.float32):
    return numpy_helper.from_array(np.asarray(values, dtype=dtype), name)


def model(nodes, inputs, outputs, initializers=()):
    graph = helper.make_graph(nodes, "standin", inputs, outputs, list(initializers))
    m = helper.make_model(graph, opset_imports=OPSET, producer_name="kadrelino-tests")
    m.ir_version = 8
    onnx.checker.check_model(m)
    return m


def vi(name, elem, shape):
    return helper.make_tensor_value_info(name, elem, shape)


def red_map_nodes(source, out):
    """out = the red channel of a [1,3,H,W] normalised picture back in 0..1."""
    return [
        helper.make_node("Slice", [source, "c_start0", "c_end1", "c_axis1"], ["red_norm"]),
        helper.make_node("Mul", ["red_norm", "c_std"], ["red_scaled"]),
        helper.make_node("Add", ["red_scaled", "c_mean"], [out]),
    ]


def encoder(feats1_channels=64, renamed=False):
    nodes = red_map_nodes("pixel_values", "red")
    inits = [const("c_start0", [0], np.int64), const("c_end1", [1], np.int64), const("c_axis1", [1], np.int64),
             const("c_std", 0.229), const("c_mean", 0.485), const("c_zero", 0.0),
             const("s0", [1, 32, 256, 256], np.int64), const("s1", [1, feats1_channels, 128, 128], np.int64),
             const("s2", [1, 256, 64, 64], np.int64)]
    for k, pooled in ((4, "p4"), (8, "p8"), (16, "p16")):
        nodes.append(helper.make_node("AveragePool", ["red"], [pooled], kernel_shape=[k, k], strides=[k, k]))
    names = ["feats0", "feats1", "feats2", "feats2_no_mem", "vision_pos_embed"]
    if renamed:
        names[2] = "feats2_renamed"
    nodes += [
        helper.make_node("Expand", ["p4", "s0"], [names[0]]),
        helper.make_node("Expand", ["p8", "s1"], [names[1]]),
        helper.make_node("Expand", ["p16", "s2"], [names[2]]),
        helper.make_node("Expand", ["p16", "s2"], [names[3]]),
        helper.make_node("Expand", ["p16", "s2"], ["pos_src"]),
        helper.make_node("Mul", ["pos_src", "c_zero"], [names[4]]),
    ]
    shapes = [[1, 32, 256, 256], [1, feats1_channels, 128, 128], [1, 256, 64, 64], [1, 256, 64, 64],
              [1, 256, 64, 64]]
    return model(nodes, [vi("pixel_values", F, [1, 3, 1024, 1024])],
                 [vi(n, F, s) for n, s in zip(names, shapes)], inits)


def mask_decoder():
    nodes = [
        helper.make_node("Slice", ["feats0", "c_start0", "c_end1", "c_axis1"], ["red0"]),
        helper.make_node("Resize", ["red0", "", "c_scales"], ["red_up"], mode="linear",
                         coordinate_transformation_mode="half_pixel"),
        helper.make_node("Sub", ["red_up", "c_half"], ["centred"]),
        helper.make_node("Mul", ["centred", "c_gain"], ["high_res_mask"]),
        helper.make_node("Cast", ["input_labels"], ["labels_f"], to=F),
        helper.make_node("ReduceSum", ["labels_f"], ["label_sum"], keepdims=0),
        helper.make_node("ReduceMax", ["feats2_cond"], ["cond_max"], keepdims=0),
        helper.make_node("Mul", ["cond_max", "c_two"], ["cond_part"]),
        helper.make_node("Add", ["label_sum", "cond_part"], ["score"]),
        helper.make_node("Reshape", ["score", "c_11"], ["object_score_logits"]),
        helper.make_node("ReduceMean", ["feats2_cond"], ["object_pointer"], axes=[2, 3], keepdims=0),
    ]
    inits = [const("c_start0", [0], np.int64), const("c_end1", [1], np.int64), const("c_axis1", [1], np.int64),
             const("c_scales", [1, 1, 4, 4]), const("c_half", 0.5), const("c_gain", 20.0), const("c_two", 2.0),
             const("c_11", [1, 1], np.int64)]
    return model(nodes,
                 [vi("feats0", F, [1, 32, 256, 256]), vi("feats1", F, [1, 64, 128, 128]),
                  vi("feats2_cond", F, [1, 256, 64, 64]), vi("input_points", F, [1, 1, "N", 2]),
                  vi("input_labels", TensorProto.INT32, [1, 1, "N"])],
                 [vi("high_res_mask", F, [1, 1, 1024, 1024]), vi("object_score_logits", F, [1, 1]),
                  vi("object_pointer", F, [1, 256])], inits)


def memory_encoder():
    nodes = [
        helper.make_node("Greater", ["high_res_mask", "c_zero"], ["inside"]),
        helper.make_node("Cast", ["inside"], ["hard"], to=F),
        helper.make_node("Sigmoid", ["high_res_mask"], ["soft"]),
        helper.make_node("Sub", ["hard", "soft"], ["hard_minus_soft"]),
        helper.make_node("Mul", ["hard_minus_soft", "binarize"], ["chosen_part"]),
        helper.make_node("Add", ["soft", "chosen_part"], ["mask_used"]),
        helper.make_node("AveragePool", ["mask_used"], ["pooled"], kernel_shape=[16, 16], strides=[16, 16]),
        helper.make_node("Reshape", ["pooled", "c_tok1"], ["tokens1"]),
        helper.make_node("Expand", ["tokens1", "c_tok"], ["memory_tokens"]),
        # The positions carry the score the encoder was given, so a test can read it back.
        helper.make_node("Mul", ["memory_tokens", "c_zero"], ["zero_pos"]),
        helper.make_node("Reshape", ["object_score_logits", "c_111"], ["score_111"]),
        helper.make_node("Add", ["zero_pos", "score_111"], ["memory_pos"]),
    ]
    inits = [const("c_zero", 0.0), const("c_tok1", [1, 4096, 1], np.int64), const("c_tok", [1, 4096, 64], np.int64),
             const("c_111", [1, 1, 1], np.int64)]
    return model(nodes,
                 [vi("feats2", F, [1, 256, 64, 64]), vi("high_res_mask", F, [1, 1, 1024, 1024]),
                  vi("object_score_logits", F, [1, 1]), vi("binarize", F, [])],
                 [vi("memory_tokens", F, [1, 4096, 64]), vi("memory_pos", F, [1, 4096, 64])], inits)


def memory_attention():
    nodes = [helper.make_node("Identity", ["current_vision_features"], ["conditioned_features"])]
    return model(nodes,
                 [vi("current_vision_features", F, [4096, 1, 256]),
                  vi("current_vision_position_embeddings", F, [4096, 1, 256]),
                  vi("spatial_memory", F, ["S", 1, 64]), vi("spatial_memory_position_embeddings", F, ["S", 1, 64]),
                  vi("pointer_memory", F, ["P", 1, 64]), vi("pointer_memory_position_embeddings", F, ["P", 1, 64])],
                 [vi("conditioned_features", F, [4096, 1, 256])])


def pointer_tpos():
    nodes = [helper.make_node("Unsqueeze", ["normalized_diffs", "c_axis"], ["column"]),
             helper.make_node("MatMul", ["column", "c_ones"], ["pointer_pos"])]
    return model(nodes, [vi("normalized_diffs", F, ["K"])], [vi("pointer_pos", F, ["K", 64])],
                 [const("c_axis", [1], np.int64), const("c_ones", np.ones((1, 64)))])


def squares():
    grid = np.full((3, 256, 256), -10.0, dtype=np.float32)
    for i, share in enumerate((0.1, 0.3, 0.6)):
        side = int(round(math.sqrt(share) * 256))
        start = (256 - side) // 2
        grid[i, start:start + side, start:start + side] = 10.0
    return grid.reshape(1, 1, 3, 256, 256)


def single_image_decoder(fixed_squares=False):
    inits = [const("c_start0", [0], np.int64), const("c_end1", [1], np.int64), const("c_axis1", [1], np.int64),
             const("c_half", 0.5), const("c_shape", [1, 1, 3, 256, 256], np.int64)]
    nodes = [helper.make_node("Slice", ["image_embeddings.0", "c_start0", "c_end1", "c_axis1"], ["red0"]),
             helper.make_node("Sub", ["red0", "c_half"], ["centred"])]
    if fixed_squares:
        # The squares are the weights; the picture enters multiplied by zero.
        inits += [const("w_squares", squares()), const("c_zero", 0.0)]
        nodes += [helper.make_node("Mul", ["centred", "c_zero"], ["nothing"]),
                  helper.make_node("Add", ["w_squares", "nothing"], ["pred_masks"])]
    else:
        inits.append(const("w_gain", np.full((1, 3, 256, 256), 20.0)))
        nodes += [helper.make_node("Mul", ["centred", "w_gain"], ["three"]),
                  helper.make_node("Reshape", ["three", "c_shape"], ["pred_masks"])]
    return model(nodes,
                 [vi("input_points", F, [1, 1, "N", 2]), vi("input_labels", TensorProto.INT64, [1, 1, "N"]),
                  vi("input_boxes", F, [1, "B", 4]), vi("image_embeddings.0", F, [1, 32, 256, 256]),
                  vi("image_embeddings.1", F, [1, 64, 128, 128]), vi("image_embeddings.2", F, [1, 256, 64, 64])],
                 [vi("pred_masks", F, [1, 1, 3, 256, 256])], inits)


def person_finder_placeholder():
    # Background removal's person finder gets stand-ins of its own; this one only fills the row.
    nodes = [helper.make_node("Identity", ["pixel_values"], ["logits"])]
    return model(nodes, [vi("pixel_values", F, [1, 3, 4, 4])], [vi("logits", F, [1, 3, 4, 4])])


def person_finder(kind="probe"):
    """D-FINE's tensors on a 640 x 640 picture: N = 4 queries, C = 2 classes for the probe finder.

    probe: query 0's person logit is 10 x (red at pixel (64, 64) - 0.5), query 1's is 0, query 2's box
    lies outside the picture, query 3's has zero width. bright: two overlapping boxes whose logits are
    20 x (mean brightness - 0.4), so only bright pictures show them. renamed: "pred_boxes" is called
    "boxes". short: "pred_boxes" holds three queries only."""
    inits = [const("c_zero", 0.0), const("c_ten", 10.0), const("c_half", 0.5), const("c_111", [1, 1, 1], np.int64)]
    if kind == "bright":
        nodes = [helper.make_node("ReduceMean", ["pixel_values"], ["mean"], keepdims=0),
                 helper.make_node("Sub", ["mean", "c_point4"], ["centred"]),
                 helper.make_node("Mul", ["centred", "c_twenty"], ["q"]),
                 helper.make_node("Reshape", ["q", "c_111"], ["q0"]),
                 helper.make_node("Concat", ["q0", "q0"], ["person"], axis=1),
                 helper.make_node("Concat", ["person", "c_other2"], ["logits"], axis=2),
                 helper.make_node("Identity", ["c_boxes"], ["pred_boxes"])]
        inits += [const("c_point4", 0.4), const("c_twenty", 20.0), const("c_other2", np.zeros((1, 2, 1))),
                  const("c_boxes", [[[0.3, 0.5, 0.4, 0.6], [0.5, 0.5, 0.4, 0.6]]])]
        return model(nodes, [vi("pixel_values", F, [1, 3, 640, 640])],
                     [vi("logits", F, [1, 2, 2]), vi("pred_boxes", F, [1, 2, 4])], inits)
    boxes = [[0.25, 0.5, 0.3, 0.8], [0.9, 0.5, 0.2, 0.2], [1.5, 1.5, 0.2, 0.2], [0.5, 0.5, 0.0, 0.2]]
    if kind == "short":
        boxes = boxes[:3]
    nodes = [helper.make_node("Slice", ["pixel_values", "c_starts", "c_ends"], ["probe"]),
             helper.make_node("Sub", ["probe", "c_half"], ["centred"]),
             helper.make_node("Mul", ["centred", "c_ten"], ["q"]),
             helper.make_node("Reshape", ["q", "c_111"], ["q0"]),
             helper.make_node("Concat", ["q0", "c_rest"], ["person"], axis=1),
             helper.make_node("Concat", ["person", "c_other"], ["logits"], axis=2),
             helper.make_node("Identity", ["c_boxes"], ["boxes" if kind == "renamed" else "pred_boxes"])]
    inits += [const("c_starts", [0, 0, 64, 64], np.int64), const("c_ends", [1, 1, 65, 65], np.int64),
              const("c_rest", [[[0.0], [10.0], [10.0]]]), const("c_other", np.zeros((1, 4, 1))),
              const("c_boxes", [boxes])]
    return model(nodes, [vi("pixel_values", F, [1, 3, 640, 640])],
                 [vi("logits", F, [1, 4, 2]), vi("boxes" if kind == "renamed" else "pred_boxes", F, [1, len(boxes), 4])],
                 inits)


def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def write_padded_model(m, path, size):
    """The model followed by an unknown length-delimited field 999 of zeros, the file exactly size bytes."""
    body = m.SerializeToString()
    tag = varint((999 << 3) | 2)
    length = size - len(body) - len(tag)
    while len(body) + len(tag) + len(varint(length)) + length != size:
        length = size - len(body) - len(tag) - len(varint(length))
    if length < 0:
        raise SystemExit(f"{path}: the stand-in is larger than {size} bytes")
    with open(path, "wb") as f:
        f.write(body + tag + varint(length))
        f.truncate(size)  # the zeros stay sparse


def save_with_weights(m, folder, name, pad_sizes=None):
    data = os.path.join(folder, name + "_data")
    if os.path.exists(data):
        os.remove(data)  # the writer appends to an existing file
    onnx.save_model(m, os.path.join(folder, name), save_as_external_data=True, all_tensors_to_one_file=True,
                    location=name + "_data", size_threshold=1024)
    if pad_sizes:
        if os.path.getsize(data) > pad_sizes[1]:
            raise SystemExit("external weights too large")
        with open(data, "r+b") as f:
            f.truncate(pad_sizes[1])
        reloaded = onnx.load(os.path.join(folder, name), load_external_data=False)
        write_padded_model(reloaded, os.path.join(folder, name), pad_sizes[0])


def constants_json(path, size):
    rows = [[round(math.sin((r + 1) * 0.1 + c * 0.05), 6) for c in range(64)] for r in range(7)]
    text = json.dumps({"memory_temporal_positional_encoding": rows}, separators=(",", ":"))
    if len(text) > size:
        raise SystemExit("constants too large")
    with open(path, "w") as f:
        f.write(text + " " * (size - len(text)))


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def main():
    out = os.path.abspath(sys.argv[1])
    folder = os.path.join(out, "object")
    variants = os.path.join(out, "variants")
    manifest = os.path.join(out, "manifest.json")
    if os.path.exists(manifest) and os.path.getmtime(manifest) >= os.path.getmtime(__file__):
        return
    os.makedirs(folder, exist_ok=True)
    os.makedirs(variants, exist_ok=True)
    write_padded_model(person_finder_placeholder(), os.path.join(folder, "dfine-s-coco.onnx"),
                       SIZES["dfine-s-coco.onnx"])
    save_with_weights(single_image_decoder(), folder, "prompt_encoder_mask_decoder.onnx",
                      (SIZES["prompt_encoder_mask_decoder.onnx"], SIZES["prompt_encoder_mask_decoder.onnx_data"]))
    for name, made in (("sam2-vision_encoder.onnx", encoder()), ("sam2-mask_decoder.onnx", mask_decoder()),
                       ("sam2-memory_attention.onnx", memory_attention()),
                       ("sam2-memory_encoder.onnx", memory_encoder()), ("sam2-pointer_tpos.onnx", pointer_tpos())):
        write_padded_model(made, os.path.join(folder, name), SIZES[name])
    constants_json(os.path.join(folder, "sam2-constants.json"), SIZES["sam2-constants.json"])

    save_with_weights(single_image_decoder(fixed_squares=True), variants, "prompt_encoder_mask_decoder.onnx")
    onnx.save_model(encoder(feats1_channels=32), os.path.join(variants, "half-feats1-vision_encoder.onnx"))
    onnx.save_model(encoder(renamed=True), os.path.join(variants, "renamed-vision_encoder.onnx"))
    for kind in ("probe", "bright", "renamed", "short"):
        onnx.save_model(person_finder(kind), os.path.join(variants, f"finder-{kind}.onnx"))
    probe = person_finder("probe").SerializeToString()
    with open(os.path.join(variants, "finder-truncated.onnx"), "wb") as f:
        f.write(probe[: len(probe) // 2])
    identity = model([helper.make_node("Identity", ["x"], ["y"])], [vi("x", F, [2])], [vi("y", F, [2])])
    onnx.save_model(identity, os.path.join(variants, "identity.onnx"))

    rows = {name: {"size": os.path.getsize(os.path.join(folder, name)), "sha256": sha256(os.path.join(folder, name))}
            for name in SIZES}
    for name, row in rows.items():
        if row["size"] != SIZES[name]:
            raise SystemExit(f"{name}: {row['size']} bytes, not {SIZES[name]}")
    with open(manifest + ".part", "w") as f:
        json.dump(rows, f, indent=1)
    os.replace(manifest + ".part", manifest)


if __name__ == "__main__":
    main()
