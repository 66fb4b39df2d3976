#!/usr/bin/python3
"""Converts a TF.js graph model (model.json + weight shards) into an ONNX model.

Only the operations our models use are known; any other stops the conversion with the
operation's name, so a new model cannot be converted wrongly in silence. Tensors keep
TensorFlow's NHWC layout; each convolution is wrapped in transposes, which ONNX Runtime's
optimiser folds away. Only constants that the graph uses end up in the file.

Usage: tfjs_to_onnx.py MODEL.json OUTPUT.onnx
Runs under Debian's /usr/bin/python3 with python3-onnx and python3-numpy.
"""
import base64
import json
import os
import sys

import numpy as np
from onnx import TensorProto, helper, numpy_helper
from onnx_graphs import ConversionError, finished_model, write_converted

OPSET = 13

DTYPES = {
    "float32": np.float32,
    "int32": np.int32,
    "float16": np.float16,
    "uint8": np.uint8,
    "uint16": np.uint16,
}
TF_TO_ONNX = {"DT_FLOAT": TensorProto.FLOAT, "DT_INT32": TensorProto.INT32}


def load_weights(model, folder):
    """Reads every weight of the manifest, undoing the shards' quantisation."""
    weights = {}
    for group in model["weightsManifest"]:
        data = b"".join(open(os.path.join(folder, p), "rb").read() for p in group["paths"])
        offset = 0
        for spec in group["weights"]:
            shape = [int(d) for d in spec["shape"]]
            count = int(np.prod(shape)) if shape else 1
            quant = spec.get("quantization")
            if quant:
                stored = DTYPES[quant["dtype"]]
                raw = np.frombuffer(data, dtype=stored, count=count, offset=offset)
                offset += count * np.dtype(stored).itemsize
                if quant["dtype"] == "float16":
                    values = raw.astype(np.float32)
                else:
                    values = raw.astype(np.float32) * quant["scale"] + quant["min"]
                values = values.astype(DTYPES[spec["dtype"]])
            else:
                dtype = DTYPES[spec["dtype"]]
                values = np.frombuffer(data, dtype=dtype, count=count, offset=offset)
                offset += count * np.dtype(dtype).itemsize
            weights[spec["name"]] = values.reshape(shape)
        if offset != len(data):
            raise ConversionError(f"weights use {offset} of {len(data)} bytes")
    return weights


def attr(node, key, kind, default=None):
    value = node.get("attr", {}).get(key)
    if value is None:
        return default
    if kind == "list_i":
        return [int(i) for i in value.get("list", {}).get("i", [])]
    if kind == "list_s":
        return [base64.b64decode(s).decode() for s in value.get("list", {}).get("s", [])]
    if kind == "s":
        return base64.b64decode(value["s"]).decode()
    if kind == "i":
        return int(value["i"])
    if kind == "b":
        return bool(value.get("b", False))
    if kind == "type":
        return value["type"]
    raise ConversionError(f"unknown attribute kind {kind}")


class Converter:
    def __init__(self, model, weights):
        self.nodes = model["modelTopology"]["node"]
        self.weights = weights
        self.onnx_nodes = []
        self.initializers = {}
        self.inputs = []
        self.counter = 0

    # Names -------------------------------------------------------------------------
    @staticmethod
    def ref(name):
        """A TF.js input reference ("node", "node:1") as an ONNX value name."""
        if name.startswith("^"):
            return None
        node, _, index = name.partition(":")
        return node if index in ("", "0") else f"{node}:{index}"

    def fresh(self, base):
        self.counter += 1
        return f"{base}__{self.counter}"

    def const(self, name):
        return self.weights.get(name.partition(":")[0])

    def initializer(self, array, base):
        name = self.fresh(base)
        self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(array), name)
        return name

    def value(self, name):
        """The ONNX name of an input; constants become initializers on first use."""
        name = self.ref(name)
        if name in self.weights and name not in self.initializers:
            self.initializers[name] = numpy_helper.from_array(
                np.ascontiguousarray(self.weights[name]), name)
        return name

    def emit(self, op, inputs, outputs, **attrs):
        self.onnx_nodes.append(helper.make_node(op, inputs, outputs, **attrs))
        return outputs[0]

    # Operations --------------------------------------------------------------------
    def convolution(self, node, depthwise):
        inputs = [i for i in node["input"] if not i.startswith("^")]
        kernel = self.const(inputs[1])
        if kernel is None:
            raise ConversionError(f"{node['name']}: kernel is not a constant")
        if attr(node, "data_format", "s", "NHWC") != "NHWC":
            raise ConversionError(f"{node['name']}: only NHWC is supported")
        height, width, channels, multiplier = kernel.shape
        if depthwise:
            weight = kernel.transpose(2, 3, 0, 1).reshape(channels * multiplier, 1, height, width)
            group = channels
        else:
            weight = kernel.transpose(3, 2, 0, 1)
            group = 1
        strides = attr(node, "strides", "list_i", [1, 1, 1, 1])[1:3]
        dilations = attr(node, "dilations", "list_i", [1, 1, 1, 1])[1:3]
        padding = attr(node, "padding", "s", "VALID")
        fused = attr(node, "fused_ops", "list_s", [])
        conv_inputs = [self.emit("Transpose", [self.value(inputs[0])], [self.fresh("nchw")],
                                 perm=[0, 3, 1, 2]),
                       self.initializer(weight.astype(np.float32), node["name"] + "/weight")]
        if fused and fused[0] == "BiasAdd":
            conv_inputs.append(self.value(inputs[2]))
            fused = fused[1:]
        options = dict(strides=strides, dilations=dilations, group=group,
                       kernel_shape=[height, width])
        if padding == "SAME":
            options["auto_pad"] = "SAME_UPPER"
        elif padding != "VALID":
            raise ConversionError(f"{node['name']}: padding {padding}")
        out = self.emit("Conv", conv_inputs, [self.fresh("conv")], **options)
        for op in fused:
            if op == "Relu":
                out = self.emit("Relu", [out], [self.fresh("relu")])
            elif op == "Relu6":
                out = self.relu6(out)
            else:
                raise ConversionError(f"{node['name']}: fused operation {op}")
        self.emit("Transpose", [out], [node["name"]], perm=[0, 2, 3, 1])

    def relu6(self, value, output=None):
        bounds = [self.initializer(np.array(0, np.float32), "zero"),
                  self.initializer(np.array(6, np.float32), "six")]
        return self.emit("Clip", [value] + bounds, [output or self.fresh("relu6")])

    def matmul(self, node, values):
        """MatMul with the fused bias (and activation) of TF.js's _FusedMatMul."""
        name = node["name"]
        a, b = values[0], values[1]
        if attr(node, "transpose_a", "b"):
            a = self.emit("Transpose", [a], [self.fresh("at")], perm=[1, 0])
        if attr(node, "transpose_b", "b"):
            b = self.emit("Transpose", [b], [self.fresh("bt")], perm=[1, 0])
        fused = attr(node, "fused_ops", "list_s", [])
        out = self.emit("MatMul", [a, b], [name if not fused else self.fresh("matmul")])
        for index, op in enumerate(fused):
            last = name if index == len(fused) - 1 else self.fresh("fused")
            if op == "BiasAdd":
                out = self.emit("Add", [out, values[2]], [last])
            elif op == "Relu":
                out = self.emit("Relu", [out], [last])
            elif op == "Relu6":
                out = self.relu6(out, last)
            else:
                raise ConversionError(f"{name}: fused operation {op}")

    def pool(self, node, onnx_op):
        """AvgPool or MaxPool (VALID, NHWC) as the ONNX pooling onnx_op."""
        if attr(node, "data_format", "s", "NHWC") != "NHWC":
            raise ConversionError(f"{node['name']}: only NHWC is supported")
        if attr(node, "padding", "s", "VALID") != "VALID":
            raise ConversionError(f"{node['name']}: only VALID pooling is supported")
        inputs = [i for i in node["input"] if not i.startswith("^")]
        nchw = self.emit("Transpose", [self.value(inputs[0])], [self.fresh("nchw")],
                         perm=[0, 3, 1, 2])
        pooled = self.emit(onnx_op, [nchw], [self.fresh("pool")],
                           kernel_shape=attr(node, "ksize", "list_i")[1:3],
                           strides=attr(node, "strides", "list_i")[1:3])
        self.emit("Transpose", [pooled], [node["name"]], perm=[0, 2, 3, 1])

    def transposed_convolution(self, node):
        """Conv2DBackpropInput (a transposed convolution) with a constant output size; the
        padding is the one TensorFlow's forward convolution of that size would use."""
        sizes, kernel_name, data = [i for i in node["input"] if not i.startswith("^")]
        out_size, kernel = self.const(sizes), self.const(kernel_name)
        if out_size is None or kernel is None:
            raise ConversionError(f"{node['name']}: output size or kernel is not a constant")
        if attr(node, "data_format", "s", "NHWC") != "NHWC":
            raise ConversionError(f"{node['name']}: only NHWC is supported")
        height, width, _, _ = kernel.shape
        strides = attr(node, "strides", "list_i", [1, 1, 1, 1])[1:3]
        out_hw = [int(out_size[1]), int(out_size[2])]
        padding = attr(node, "padding", "s", "VALID")
        begin, end = [0, 0], [0, 0]
        if padding == "SAME":
            for axis, k in enumerate((height, width)):
                forward_out = -(-out_hw[axis] // strides[axis])
                total = max((forward_out - 1) * strides[axis] + k - out_hw[axis], 0)
                begin[axis], end[axis] = total // 2, total - total // 2
        elif padding != "VALID":
            raise ConversionError(f"{node['name']}: padding {padding}")
        # TensorFlow's kernel is [h, w, out, in]; ONNX wants [in, out, h, w].
        weight = kernel.transpose(3, 2, 0, 1).astype(np.float32)
        nchw = self.emit("Transpose", [self.value(data)], [self.fresh("nchw")], perm=[0, 3, 1, 2])
        out = self.emit("ConvTranspose", [nchw, self.initializer(weight, node["name"] + "/weight")],
                        [self.fresh("deconv")], strides=strides, kernel_shape=[height, width],
                        pads=begin + end)
        self.emit("Transpose", [out], [node["name"]], perm=[0, 2, 3, 1])

    def axes(self, array):
        return self.initializer(np.array(array, dtype=np.int64).reshape(-1), "axes")

    def convert_node(self, node):
        op = node["op"]
        name = node["name"]
        inputs = [i for i in node.get("input", []) if not i.startswith("^")]
        values = [self.value(i) for i in inputs]
        simple = {"AddV2": "Add", "Add": "Add", "Sub": "Sub", "Mul": "Mul", "RealDiv": "Div",
                  "Sigmoid": "Sigmoid", "Sqrt": "Sqrt", "Identity": "Identity", "Relu": "Relu"}
        if op == "Const":
            if name not in self.weights:
                raise ConversionError(f"constant {name} has no weights")
        elif op == "Placeholder":
            dims = [int(d["size"]) for d in node["attr"]["shape"]["shape"]["dim"]]
            dtype = TF_TO_ONNX[node["attr"]["dtype"]["type"]]
            self.inputs.append(helper.make_tensor_value_info(name, dtype, dims))
        elif op in simple:
            self.emit(simple[op], values, [name])
        elif op == "Relu6":
            self.relu6(values[0], name)
        elif op == "AddN":
            self.emit("Sum", values, [name])
        elif op == "_FusedMatMul" or op == "MatMul":
            self.matmul(node, values)
        elif op == "Mean":
            axes = self.const(inputs[1])
            if axes is None:
                raise ConversionError(f"{name}: axes are not a constant")
            self.emit("ReduceMean", values[:1], [name], axes=[int(a) for a in np.ravel(axes)],
                      keepdims=int(attr(node, "keep_dims", "b", False)))
        elif op == "FloorDiv":
            # Integer indices here are never negative, where truncation equals floor.
            self.emit("Div", values, [name])
        elif op == "SquaredDifference":
            diff = self.emit("Sub", values, [self.fresh("diff")])
            self.emit("Mul", [diff, diff], [name])
        elif op == "Cast":
            self.emit("Cast", values[:1], [name], to=TF_TO_ONNX[attr(node, "DstT", "type")])
        elif op in ("_FusedConv2D", "Conv2D"):
            self.convolution(node, depthwise=False)
        elif op in ("FusedDepthwiseConv2dNative", "DepthwiseConv2dNative"):
            self.convolution(node, depthwise=True)
        elif op == "ExpandDims":
            self.emit("Unsqueeze", [values[0], self.axes(self.const(inputs[1]))], [name])
        elif op == "Squeeze":
            self.emit("Squeeze", [values[0], self.axes(attr(node, "squeeze_dims", "list_i"))],
                      [name])
        elif op == "Reshape":
            shape = self.const(inputs[1])
            if shape is None:
                raise ConversionError(f"{name}: shape is not a constant")
            self.emit("Reshape", [values[0], self.initializer(shape.astype(np.int64), "shape")],
                      [name])
        elif op == "Unpack":
            axis, count = attr(node, "axis", "i", 0), attr(node, "num", "i")
            parts = [self.fresh("part") for _ in range(count)]
            if count == 1:
                parts = [values[0]]
            else:
                self.emit("Split", [values[0]], parts, axis=axis)
            for index, part in enumerate(parts):
                out = name if index == 0 else f"{name}:{index}"
                self.emit("Squeeze", [part, self.axes([axis])], [out])
        elif op == "Pack":
            axis = attr(node, "axis", "i", 0)
            expanded = [self.emit("Unsqueeze", [v, self.axes([axis])], [self.fresh("packed")])
                        for v in values]
            self.emit("Concat", expanded, [name], axis=axis)
        elif op == "ConcatV2":
            axis = int(self.const(inputs[-1]))
            self.emit("Concat", values[:-1], [name], axis=axis)
        elif op == "ArgMax":
            axis = int(self.const(inputs[1]))
            index = self.emit("ArgMax", values[:1], [self.fresh("argmax")], axis=axis, keepdims=0)
            self.emit("Cast", [index], [name], to=TF_TO_ONNX[attr(node, "output_type", "type")])
        elif op == "GatherNd":
            indices = self.emit("Cast", [values[1]], [self.fresh("indices")], to=TensorProto.INT64)
            self.emit("GatherND", [values[0], indices], [name])
        elif op == "AvgPool":
            self.pool(node, "AveragePool")
        elif op == "MaxPool":
            self.pool(node, "MaxPool")
        elif op == "Pad":
            # TensorFlow's paddings are [[before, after]] per axis; ONNX wants all befores,
            # then all afters.
            paddings = self.const(inputs[1])
            if paddings is None:
                raise ConversionError(f"{name}: paddings are not a constant")
            paddings = np.asarray(paddings, dtype=np.int64).reshape(-1, 2)
            pads = np.concatenate([paddings[:, 0], paddings[:, 1]])
            self.emit("Pad", [values[0], self.initializer(pads, "pads")], [name], mode="constant")
        elif op == "Conv2DBackpropInput":
            self.transposed_convolution(node)
        elif op == "ResizeBilinear":
            if attr(node, "align_corners", "b"):
                mode = "align_corners"
            elif attr(node, "half_pixel_centers", "b"):
                mode = "half_pixel"
            else:
                mode = "asymmetric"
            nchw = self.emit("Transpose", [values[0]], [self.fresh("nchw")], perm=[0, 3, 1, 2])
            shape = self.emit("Shape", [nchw], [self.fresh("shape")])
            outer = self.emit("Slice", [shape, self.axes([0]), self.axes([2])],
                              [self.fresh("outer")])
            size = self.emit("Cast", [values[1]], [self.fresh("size")], to=TensorProto.INT64)
            sizes = self.emit("Concat", [outer, size], [self.fresh("sizes")], axis=0)
            resized = self.emit("Resize", [nchw, "", "", sizes], [self.fresh("resized")],
                                mode="linear", coordinate_transformation_mode=mode)
            self.emit("Transpose", [resized], [name], perm=[0, 2, 3, 1])
        else:
            raise ConversionError(f"{name}: operation {op} is not supported")

    def convert(self, outputs):
        for node in self.nodes:
            self.convert_node(node)
        graph_outputs = [helper.make_tensor_value_info(name, TF_TO_ONNX[spec["dtype"]], dims)
                         for name, spec, dims in outputs]
        return finished_model(self.onnx_nodes, self.inputs, graph_outputs,
                              list(self.initializers.values()), OPSET, "modaro-tfjs-to-onnx")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    model = json.load(open(source))

    def convert():
        weights = load_weights(model, os.path.dirname(os.path.abspath(source)))
        # A signature names each output by its role or by its tensor; the tensor counts.
        outputs = [(spec.get("name", name).partition(":")[0], spec,
                    [int(d["size"]) for d in spec["tensorShape"]["dim"]])
                   for name, spec in model["signature"]["outputs"].items()]
        return Converter(model, weights).convert(outputs)
    return write_converted(source, target, convert)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
