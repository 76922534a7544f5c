// RUN: zado-opt --elaborate-generators %s | FileCheck %s

// A trait method called on a value of a trait-bound type parameter: the
// struct type becomes a reference to its instance before the witness is
// looked up, and the witness is still found in the struct's conformance.
// CHECK-LABEL: zado.func @"describe
// CHECK-NEXT:  zado.call @area(%arg0)
#int = #zado.type<typevalue<#zado.genref<@Int>>, index> : !zado.type
#rect = #zado.type<typevalue<#zado.genref<@Rect>>, struct<(index, index) memoryOnly>> : !zado.type
module {
  zado.generator @area(%self: !zado.pointer<struct<(index, index) memoryOnly>> read_mem) -> index {
    %0 = zado.struct.gep %self[0] : <struct<(index, index) memoryOnly>>
    %1 = pop.load %0 : !zado.pointer<index>
    zado.return %1 : index
  }
  zado.struct.generator @Int : struct_inst<"Int"(value: index)> = type {
  }
  zado.struct.generator @Rect : struct_inst<"Rect"(width: #int, height: #int) memoryOnly> = type {
    zado.conformance @Shape {
      zado.witness "area" : (!zado.pointer<struct<(index, index) memoryOnly>> read_mem) -> index = @area
    }
  }
  zado.generator @describe<*"S`1": type>(%shape: !zado.pointer<*"S`1"> read_mem) -> index {
    %0 = zado.call_param notail[(!zado.pointer<*"S`1"> read_mem) -> index: #zado.get_witness<*"S`1", "Shape", "area">](%shape)
    zado.return %0 : index
  }
  zado.generator export @main(%rect: !zado.pointer<struct<(index, index) memoryOnly>>) -> index {
    %0 = zado.call @describe<:type #rect>(%rect) : (!zado.pointer<struct<(index, index) memoryOnly>> read_mem) -> index
    zado.return %0 : index
  }
}
