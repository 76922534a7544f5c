// Device code that allocates on the heap, which GPUs cannot do.
module attributes {V.target_info = #V.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e-p:64:64-i64:64">} {
  llvm.func @kernel() {
    %c = "zado.param.constant"() <{value = 8 : index}> : () -> index
    %h = pop.aligned_alloc %c, %c : <si8>
    llvm.return
  }
}
