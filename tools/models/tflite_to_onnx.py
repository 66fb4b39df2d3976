#!/usr/bin/python3
"""Converts a TFLite flatbuffer into an ONNX model.

The flatbuffer is read field by field with the flatbuffers runtime (no generated schema
code is needed: the slots below follow TFLite's schema). Only the operations our models use
are known; any other stops the conversion with the operation's name, so a new model cannot
be converted wrongly in silence. Half-precision weights behind DEQUANTIZE stay half
precision in the file, widened to float32 by a Cast node. Tensors keep TFLite's NHWC layout; each convolution is wrapped in transposes,
which ONNX Runtime's optimiser folds away.

Usage: tflite_to_onnx.py MODEL.tflite OUTPUT.onnx [OUTPUT_TENSOR ...]
Without output names the subgraph's own outputs are used.
Runs under Debian's /usr/bin/python3 with python3-onnx, python3-numpy, python3-flatbuffers.
"""
import sys

import flatbuffers
import numpy as np
from flatbuffers import number_types as N
from onnx import TensorProto, helper, numpy_helper
from onnx_graphs import ConversionError, finished_model, write_converted

OPSET = 13

# TensorType values of the schema and their numpy types.
TENSOR_TYPES = {0: np.float32, 1: np.float16, 2: np.int32, 3: np.uint8, 4: np.int64, 9: np.int8}
ONNX_TYPES = {np.float32: TensorProto.FLOAT, np.int32: TensorProto.INT32,
              np.int64: TensorProto.INT64, np.uint8: TensorProto.UINT8}

# BuiltinOperator values of the schema that our models use.
ADD, CONCATENATION, CONV_2D, DEPTHWISE_CONV_2D, DEQUANTIZE = 0, 2, 3, 4, 6
LOGISTIC, RELU, RELU6, RESHAPE = 14, 19, 21, 22
# ActivationFunctionType and Padding.
ACT_NONE, ACT_RELU, ACT_RELU6 = 0, 1, 3
PADDING_SAME, PADDING_VALID = 0, 1


class Table:
    """One flatbuffer table; `slot` is the field's index in the schema."""

    def __init__(self, buf, pos):
        self.t = flatbuffers.table.Table(buf, pos)

    def _offset(self, slot):
        return self.t.Offset(4 + 2 * slot)

    def scalar(self, slot, kind, default=0):
        o = self._offset(slot)
        return self.t.Get(kind, o + self.t.Pos) if o else default

    def table(self, slot):
        o = self._offset(slot)
        return Table(self.t.Bytes, self.t.Indirect(o + self.t.Pos)) if o else None

    def string(self, slot):
        o = self._offset(slot)
        return self.t.String(o + self.t.Pos).decode() if o else ""

    def tables(self, slot):
        o = self._offset(slot)
        if not o:
            return []
        start = self.t.Vector(o)
        return [Table(self.t.Bytes, self.t.Indirect(start + 4 * i))
                for i in range(self.t.VectorLen(o))]

    def ints(self, slot):
        o = self._offset(slot)
        if not o:
            return []
        start = self.t.Vector(o)
        return [self.t.Get(N.Int32Flags, start + 4 * i) for i in range(self.t.VectorLen(o))]

    def bytes(self, slot):
        o = self._offset(slot)
        if not o:
            return b""
        start = self.t.Vector(o)
        return bytes(self.t.Bytes[start:start + self.t.VectorLen(o)])


class Converter:
    def __init__(self, data):
        model = Table(data, flatbuffers.encode.Get(flatbuffers.packer.uoffset, data, 0))
        self.buffers = [b.bytes(0) for b in model.tables(4)]
        self.opcodes = []
        for code in model.tables(1):
            builtin = max(code.scalar(0, N.Int8Flags), code.scalar(3, N.Int32Flags))
            self.opcodes.append((builtin, code.string(1)))
        subgraphs = model.tables(2)
        if len(subgraphs) != 1:
            raise ConversionError(f"{len(subgraphs)} subgraphs; only one is supported")
        graph = subgraphs[0]
        self.tensors = graph.tables(0)
        self.graph_inputs = graph.ints(1)
        self.graph_outputs = graph.ints(2)
        self.operators = graph.tables(3)
        self.constants = {}
        self.half = set()  # constants stored in half precision in the model
        self.nodes = []
        self.initializers = {}
        self.counter = 0

    # Tensors ----------------------------------------------------------------------
    def name(self, index):
        return self.tensors[index].string(3) or f"tensor{index}"

    def shape(self, index):
        return self.tensors[index].ints(0)

    def dtype(self, index):
        kind = self.tensors[index].scalar(1, N.Int8Flags)
        if kind not in TENSOR_TYPES:
            raise ConversionError(f"{self.name(index)}: tensor type {kind}")
        return TENSOR_TYPES[kind]

    def constant(self, index):
        """The tensor's value when it is a constant (stored, or dequantized), else None."""
        if index in self.constants:
            return self.constants[index]
        data = self.buffers[self.tensors[index].scalar(2, N.Uint32Flags)]
        if not data:
            return None
        array = np.frombuffer(data, dtype=self.dtype(index)).reshape(self.shape(index))
        self.constants[index] = array
        return array

    def fresh(self, base):
        self.counter += 1
        return f"{base}__{self.counter}"

    def initializer(self, array, base):
        name = self.fresh(base)
        self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(array), name)
        return name

    def weight(self, array, index, base):
        """A convolution weight; one stored in half precision stays so in the file (half the
        size) and is widened by a Cast, which ONNX Runtime folds when it loads the model."""
        if index not in self.half:
            return self.initializer(array.astype(np.float32), base)
        stored = self.initializer(array.astype(np.float16), base + "/half")
        return self.emit("Cast", [stored], [self.fresh(base)], to=TensorProto.FLOAT)

    def value(self, index):
        """The ONNX name of an operator input; constants become initializers on first use."""
        name = self.name(index)
        array = self.constant(index)
        if array is not None and name not in self.initializers:
            if array.dtype == np.float16:
                raise ConversionError(f"{name}: half-precision tensor used without DEQUANTIZE")
            self.initializers[name] = numpy_helper.from_array(np.ascontiguousarray(array), name)
        return name

    def emit(self, op, inputs, outputs, **attrs):
        self.nodes.append(helper.make_node(op, inputs, outputs, **attrs))
        return outputs[0]

    # Operations ---------------------------------------------------------------------
    def activation(self, out, kind, target):
        if kind == ACT_NONE:
            return self.emit("Identity", [out], [target])
        if kind == ACT_RELU:
            return self.emit("Relu", [out], [target])
        if kind == ACT_RELU6:
            return self.emit("Clip", [out, self.initializer(np.array(0, np.float32), "zero"),
                                      self.initializer(np.array(6, np.float32), "six")], [target])
        raise ConversionError(f"{target}: fused activation {kind}")

    def convolution(self, inputs, outputs, options, depthwise):
        kernel = self.constant(inputs[1])
        if kernel is None:
            raise ConversionError(f"{self.name(outputs[0])}: kernel is not a constant")
        kernel = kernel.astype(np.float32)
        if depthwise:
            # [1, h, w, channels * multiplier] -> [channels * multiplier, 1, h, w]
            _, height, width, out_channels = kernel.shape
            weight = kernel.transpose(3, 0, 1, 2)
            group = self.shape(inputs[0])[3]
            padding, stride_w, stride_h = (options.scalar(i, N.Int8Flags if i == 0 else
                                                          N.Int32Flags) for i in range(3))
            act = options.scalar(4, N.Int8Flags)
            dilation = [options.scalar(6, N.Int32Flags, 1), options.scalar(5, N.Int32Flags, 1)]
        else:
            # [out, h, w, in] -> [out, in, h, w]
            _, height, width, _ = kernel.shape
            weight = kernel.transpose(0, 3, 1, 2)
            group = 1
            padding, stride_w, stride_h = (options.scalar(i, N.Int8Flags if i == 0 else
                                                          N.Int32Flags) for i in range(3))
            act = options.scalar(3, N.Int8Flags)
            dilation = [options.scalar(5, N.Int32Flags, 1), options.scalar(4, N.Int32Flags, 1)]
        conv_inputs = [self.emit("Transpose", [self.value(inputs[0])], [self.fresh("nchw")],
                                 perm=[0, 3, 1, 2]),
                       self.weight(weight, inputs[1], self.name(outputs[0]) + "/weight")]
        if len(inputs) > 2 and inputs[2] >= 0:
            bias = self.constant(inputs[2])
            conv_inputs.append(self.weight(bias, inputs[2], "bias")
                               if bias is not None else self.value(inputs[2]))
        attrs = dict(strides=[stride_h, stride_w], dilations=dilation, group=group,
                     kernel_shape=[height, width])
        if padding == PADDING_SAME:
            attrs["auto_pad"] = "SAME_UPPER"
        elif padding != PADDING_VALID:
            raise ConversionError(f"{self.name(outputs[0])}: padding {padding}")
        out = self.emit("Conv", conv_inputs, [self.fresh("conv")], **attrs)
        out = self.emit("Transpose", [out], [self.fresh("nhwc")], perm=[0, 2, 3, 1])
        self.activation(out, act, self.name(outputs[0]))

    def convert_operator(self, operator):
        code, custom = self.opcodes[operator.scalar(0, N.Uint32Flags)]
        inputs = operator.ints(1)
        outputs = operator.ints(2)
        options = operator.table(4)
        target = self.name(outputs[0])
        if code == DEQUANTIZE:
            source = self.constant(inputs[0])
            if source is None:
                raise ConversionError(f"{target}: DEQUANTIZE of a computed tensor")
            self.constants[outputs[0]] = source.astype(np.float32)
            if source.dtype == np.float16:
                self.half.add(outputs[0])
        elif code == CONV_2D:
            self.convolution(inputs, outputs, options, depthwise=False)
        elif code == DEPTHWISE_CONV_2D:
            self.convolution(inputs, outputs, options, depthwise=True)
        elif code == ADD:
            out = self.emit("Add", [self.value(i) for i in inputs], [self.fresh("add")])
            self.activation(out, options.scalar(0, N.Int8Flags) if options else ACT_NONE, target)
        elif code == CONCATENATION:
            axis = options.scalar(0, N.Int32Flags)
            out = self.emit("Concat", [self.value(i) for i in inputs], [self.fresh("concat")],
                            axis=axis)
            self.activation(out, options.scalar(1, N.Int8Flags), target)
        elif code == RESHAPE:
            shape = self.shape(outputs[0])
            self.emit("Reshape", [self.value(inputs[0]),
                                  self.initializer(np.array(shape, np.int64), "shape")], [target])
        elif code == LOGISTIC:
            self.emit("Sigmoid", [self.value(inputs[0])], [target])
        elif code == RELU:
            self.emit("Relu", [self.value(inputs[0])], [target])
        elif code == RELU6:
            self.activation(self.value(inputs[0]), ACT_RELU6, target)
        else:
            raise ConversionError(f"{target}: operation {custom or code} is not supported")

    def convert(self, output_names):
        for operator in self.operators:
            self.convert_operator(operator)
        inputs = [helper.make_tensor_value_info(self.name(i), ONNX_TYPES[self.dtype(i)],
                                                self.shape(i)) for i in self.graph_inputs]
        if not output_names:
            output_names = [self.name(i) for i in self.graph_outputs]
        by_name = {self.name(i): i for i in range(len(self.tensors))}
        outputs = []
        for name in output_names:
            if name not in by_name:
                raise ConversionError(f"no tensor named {name}")
            index = by_name[name]
            outputs.append(helper.make_tensor_value_info(name, ONNX_TYPES[self.dtype(index)],
                                                         self.shape(index)))
        return finished_model(self.nodes, inputs, outputs,
                              list(self.initializers.values()), OPSET, "modaro-tflite-to-onnx")


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, target, output_names = argv[1], argv[2], argv[3:]
    data = bytearray(open(source, "rb").read())
    if data[4:8] != b"TFL3":
        print(f"{source}: not a TFLite model", file=sys.stderr)
        return 1
    return write_converted(source, target, lambda: Converter(data).convert(output_names))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
