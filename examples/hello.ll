; ModuleID = 'hello.zelk'
source_filename = "hello.zelk"
target datalayout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128"
target triple = "x86_64-pc-linux-gnu"

@static_string_70f8f5b8fd56073b = internal constant [14 x i8] c"Hello, world!\00", align 16

define internal void @"hello::main()"() #0 {
  %1 = alloca { ptr, i64, i64 }, i64 1, align 8
  %2 = alloca { ptr, i64, i64 }, i64 1, align 8
  %3 = alloca { { ptr } }, i64 1, align 8
  %4 = alloca { ptr, i64, i64 }, i64 1, align 8
  %5 = alloca {}, i64 1, align 1
  call void @llvm.lifetime.end.p0(ptr %5)
  call void @llvm.lifetime.start.p0(ptr %5)
  call void @llvm.lifetime.end.p0(ptr %4)
  call void @llvm.lifetime.start.p0(ptr %4)
  call void @"std::collections::string::string::String::__init__[!zado.string](StringLiteral[$0]),literal.value`2x=\22Hello, world!\22"(ptr %5, ptr %4)
  call void @llvm.lifetime.end.p0(ptr %5)
  call void @llvm.lifetime.end.p0(ptr %3)
  call void @llvm.lifetime.start.p0(ptr %3)
  call void @"std::builtin::variadics::VariadicPack::__init__(!lit.ref.pack<:param_list<trait<_std::_builtin::_value::_AnyType>> *\22element_types.values`5\22, mut *\22origin`1\22>),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false"(ptr %4, ptr %3)
  call void @llvm.lifetime.end.p0(ptr %2)
  %6 = call ptr @ZADO_CompilerRT_AlignedAlloc(i64 1, i64 1)
  store i8 32, ptr %6, align 1
  %7 = insertvalue { ptr, i64, i64 } undef, ptr %6, 0
  %8 = insertvalue { ptr, i64, i64 } %7, i64 1, 1
  %9 = insertvalue { ptr, i64, i64 } %8, i64 1, 2
  call void @llvm.lifetime.start.p0(ptr %2)
  store { ptr, i64, i64 } %9, ptr %2, align 8
  call void @llvm.lifetime.end.p0(ptr %1)
  %10 = call ptr @ZADO_CompilerRT_AlignedAlloc(i64 1, i64 1)
  store i8 10, ptr %10, align 1
  %11 = insertvalue { ptr, i64, i64 } undef, ptr %10, 0
  %12 = insertvalue { ptr, i64, i64 } %11, i64 1, 1
  %13 = insertvalue { ptr, i64, i64 } %12, i64 1, 2
  call void @llvm.lifetime.start.p0(ptr %1)
  store { ptr, i64, i64 } %13, ptr %1, align 8
  call void @"std::builtin::io::print[ZADOParamList[AnyType & TextConvertible],*TypeList[AnyType & TextConvertible, $0],LITMutOrigin](*ref[*[0,0]] VariadicPack[False, $2, AnyType & TextConvertible, False, $0, False, *?],sep:String,end:String),Ts.values`=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]]"(ptr %3, ptr %2, ptr %1)
  call void @"std::collections::string::string::String::__del__(String$)"(ptr %1)
  call void @llvm.lifetime.end.p0(ptr %1)
  call void @"std::collections::string::string::String::__del__(String$)"(ptr %2)
  call void @llvm.lifetime.end.p0(ptr %2)
  call void @"std::builtin::variadics::VariadicPack::__del__(VariadicPack[elt_is_mutable`, origin`1, element_trait`2, _reserved`3, element_types.values`5, is_owned`4, element_types`6]$),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false"(ptr %3)
  call void @llvm.lifetime.end.p0(ptr %3)
  call void @"std::collections::string::string::String::__del__(String$)"(ptr %4)
  ret void
}

define dso_local i32 @main(i32 noundef %0, ptr noundef %1) #0 {
  %3 = call i32 @"std::builtin::_startup::__wrap_and_execute_main[def() -> None](i32,!zado.pointer<pointer<scalar<si8>>>),main_func`=[typevalue<#zado.instref<\1B\22hello::def() -> None_PtrWrapper,Impl=\\22hello::main()\\22\22>>, struct<()>]"(i32 %0, ptr %1)
  ret i32 %3
}

define internal void @"std::builtin::io::_FileWriter::__init__(Int,!zado.pointer<scalar<si8>>,Int)"(i64 noundef %0, ptr noundef %1, i64 noundef %2, ptr noalias noundef nonnull %3) #0 {
  %5 = getelementptr { i64, ptr, i64, i64 }, ptr %3, i32 0, i32 0
  store i64 %0, ptr %5, align 8
  %6 = getelementptr { i64, ptr, i64, i64 }, ptr %3, i32 0, i32 1
  store ptr %1, ptr %6, align 8
  %7 = getelementptr { i64, ptr, i64, i64 }, ptr %3, i32 0, i32 2
  store i64 %2, ptr %7, align 8
  %8 = getelementptr { i64, ptr, i64, i64 }, ptr %3, i32 0, i32 3
  store i64 0, ptr %8, align 8
  ret void
}

define internal void @"std::builtin::io::_FileWriter::write[!zado.scalar<bool>,LITOrigin[$0]](_FileWriter&,StringSlice[$0, $1]),text.mut`2x1=false"(ptr noalias noundef nonnull %0, ptr noundef nonnull %1) #0 {
  %3 = getelementptr { ptr, i64 }, ptr %1, i32 0, i32 1
  %4 = load i64, ptr %3, align 8
  %5 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 3
  %6 = load i64, ptr %5, align 8
  %7 = add i64 %6, %4
  %8 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 2
  %9 = load i64, ptr %8, align 8
  %10 = icmp sgt i64 %7, %9
  br i1 %10, label %11, label %21

11:                                               ; preds = %2
  tail call void @"std::builtin::io::_FileWriter::flush(_FileWriter&)"(ptr %0)
  %12 = load i64, ptr %8, align 8
  %13 = icmp sgt i64 %4, %12
  br i1 %13, label %14, label %19

14:                                               ; preds = %11
  %15 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 0
  %16 = getelementptr { ptr, i64 }, ptr %1, i32 0, i32 0
  %17 = load ptr, ptr %16, align 8
  %18 = load i64, ptr %15, align 8
  tail call void @"std::builtin::io::_write_bytes(Int,!zado.pointer<scalar<si8>>,Int)"(i64 %18, ptr %17, i64 %4)
  ret void

19:                                               ; preds = %11
  br label %20

20:                                               ; preds = %19
  br label %22

21:                                               ; preds = %2
  br label %22

22:                                               ; preds = %20, %21
  %23 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 1
  %24 = load ptr, ptr %23, align 8
  %25 = load i64, ptr %5, align 8
  %26 = getelementptr inbounds i8, ptr %24, i64 %25
  %27 = getelementptr { ptr, i64 }, ptr %1, i32 0, i32 0
  %28 = load ptr, ptr %27, align 8
  tail call void @"std::builtin::memory::_copy_bytes(!zado.pointer<scalar<si8>>,!zado.pointer<scalar<si8>>,Int)"(ptr %26, ptr %28, i64 %4)
  %29 = load i64, ptr %5, align 8
  %30 = add i64 %29, %4
  store i64 %30, ptr %5, align 8
  ret void
}

define internal void @"std::builtin::io::_FileWriter::flush(_FileWriter&)"(ptr noalias noundef nonnull %0) #0 {
  %2 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 0
  %3 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 1
  %4 = getelementptr { i64, ptr, i64, i64 }, ptr %0, i32 0, i32 3
  %5 = load i64, ptr %2, align 8
  %6 = load ptr, ptr %3, align 8
  %7 = load i64, ptr %4, align 8
  tail call void @"std::builtin::io::_write_bytes(Int,!zado.pointer<scalar<si8>>,Int)"(i64 %5, ptr %6, i64 %7)
  store i64 0, ptr %4, align 8
  ret void
}

define internal void @"std::builtin::variadics::VariadicPack::__init__(!lit.ref.pack<:param_list<trait<_std::_builtin::_value::_AnyType>> *\22element_types.values`5\22, mut *\22origin`1\22>),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false"(ptr noalias noundef nonnull %0, ptr noalias noundef nonnull %1) #0 {
  %3 = insertvalue { ptr } undef, ptr %0, 0
  %4 = getelementptr { { ptr } }, ptr %1, i32 0, i32 0
  store { ptr } %3, ptr %4, align 8
  ret void
}

define internal void @"std::builtin::variadics::VariadicPack::__del__(VariadicPack[elt_is_mutable`, origin`1, element_trait`2, _reserved`3, element_types.values`5, is_owned`4, element_types`6]$),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false"(ptr noalias noundef nonnull %0) #0 {
  ret void
}

define internal ptr @"std::builtin::variadics::VariadicPack::__getitem_param__[Int](VariadicPack[elt_is_mutable`, origin`1, element_trait`2, _reserved`3, element_types.values`5, is_owned`4, element_types`6]),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false,index`2x=0"(ptr noundef nonnull %0) #0 {
  %2 = getelementptr { { ptr } }, ptr %0, i32 0, i32 0
  %3 = load { ptr }, ptr %2, align 8
  %4 = extractvalue { ptr } %3, 0
  ret ptr %4
}

define internal void @"std::collections::string::string::String::__init__[!zado.string](StringLiteral[$0]),literal.value`2x=\22Hello, world!\22"(ptr noundef nonnull %0, ptr noalias noundef nonnull %1) #0 {
  %3 = alloca ptr, i64 1, align 8
  call void @llvm.lifetime.end.p0(ptr %3)
  call void @llvm.lifetime.start.p0(ptr %3)
  store ptr @static_string_70f8f5b8fd56073b, ptr %3, align 8
  %4 = getelementptr { ptr, i64, i64 }, ptr %1, i32 0, i32 1
  store i64 13, ptr %4, align 8
  %5 = getelementptr { ptr, i64, i64 }, ptr %1, i32 0, i32 2
  %6 = load i64, ptr %4, align 8
  store i64 %6, ptr %5, align 8
  %7 = getelementptr { ptr, i64, i64 }, ptr %1, i32 0, i32 0
  %8 = load i64, ptr %4, align 8
  %9 = tail call ptr @"std::builtin::memory::_allocate_bytes(Int)"(i64 %8)
  store ptr %9, ptr %7, align 8
  call void @llvm.lifetime.end.p0(ptr %3)
  %10 = load ptr, ptr %7, align 8
  %11 = load i64, ptr %4, align 8
  tail call void @"std::builtin::memory::_copy_bytes(!zado.pointer<scalar<si8>>,!zado.pointer<scalar<si8>>,Int)"(ptr %10, ptr @static_string_70f8f5b8fd56073b, i64 %11)
  ret void
}

define internal void @"std::collections::string::string::String::__del__(String$)"(ptr noalias noundef nonnull %0) #0 {
  %2 = getelementptr { ptr, i64, i64 }, ptr %0, i32 0, i32 0
  %3 = load ptr, ptr %2, align 8
  tail call void @"std::builtin::memory::_free_bytes(!zado.pointer<scalar<si8>>)"(ptr %3)
  ret void
}

define internal void @"std::collections::string::string::String::write_to[AnyType & TextWriter](String,$0&),W`2x=[typevalue<#zado.instref<\1B\22std::builtin::io::_FileWriter\22>>, struct<(index, pointer<none>, index, index) memoryOnly>]"(ptr noundef nonnull %0, ptr noalias noundef nonnull %1) #0 {
  %3 = alloca { ptr, i64 }, i64 1, align 8
  call void @llvm.lifetime.end.p0(ptr %3)
  call void @llvm.lifetime.start.p0(ptr %3)
  call void @"std::collections::string::string::String::as_string_slice(String)"(ptr %0, ptr %3)
  call void @"std::builtin::io::_FileWriter::write[!zado.scalar<bool>,LITOrigin[$0]](_FileWriter&,StringSlice[$0, $1]),text.mut`2x1=false"(ptr %1, ptr %3)
  call void @llvm.lifetime.end.p0(ptr %3)
  ret void
}

define internal void @"std::collections::string::string::String::as_string_slice(String)"(ptr noundef nonnull %0, ptr noalias noundef nonnull %1) #0 {
  %3 = getelementptr { ptr, i64, i64 }, ptr %0, i32 0, i32 0
  %4 = getelementptr { ptr, i64, i64 }, ptr %0, i32 0, i32 1
  %5 = load ptr, ptr %3, align 8
  %6 = load i64, ptr %4, align 8
  %7 = getelementptr { ptr, i64 }, ptr %1, i32 0, i32 0
  store ptr %5, ptr %7, align 8
  %8 = getelementptr { ptr, i64 }, ptr %1, i32 0, i32 1
  store i64 %6, ptr %8, align 8
  ret void
}

define internal i32 @"std::builtin::_startup::__wrap_and_execute_main[def() -> None](i32,!zado.pointer<pointer<scalar<si8>>>),main_func`=[typevalue<#zado.instref<\1B\22hello::def() -> None_PtrWrapper,Impl=\\22hello::main()\\22\22>>, struct<()>]"(i32 noundef %0, ptr noundef %1) #0 {
  call void @"hello::main()"()
  ret i32 0
}

define internal void @"std::builtin::io::_write_bytes(Int,!zado.pointer<scalar<si8>>,Int)"(i64 noundef %0, ptr noundef %1, i64 noundef %2) #0 {
  br label %4

4:                                                ; preds = %14, %17, %3
  %5 = phi i64 [ %5, %14 ], [ 0, %3 ], [ %18, %17 ]
  %6 = icmp slt i64 %5, %2
  br i1 %6, label %7, label %8

7:                                                ; preds = %4
  br label %9

8:                                                ; preds = %4
  br label %19

9:                                                ; preds = %7
  %10 = getelementptr inbounds i8, ptr %1, i64 %5
  %11 = sub i64 %2, %5
  %12 = call i64 @write(i64 %0, ptr %10, i64 %11)
  %13 = icmp sle i64 %12, 0
  br i1 %13, label %14, label %16

14:                                               ; preds = %9
  %15 = call i64 @ZADO_CompilerRT_CheckWrite(i64 %0, i64 %12)
  br label %4

16:                                               ; preds = %9
  br label %17

17:                                               ; preds = %16
  %18 = add i64 %5, %12
  br label %4

19:                                               ; preds = %8
  ret void
}

define internal void @"std::builtin::io::print[ZADOParamList[AnyType & TextConvertible],*TypeList[AnyType & TextConvertible, $0],LITMutOrigin](*ref[*[0,0]] VariadicPack[False, $2, AnyType & TextConvertible, False, $0, False, *?],sep:String,end:String),Ts.values`=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]]"(ptr noundef nonnull %0, ptr noundef nonnull %1, ptr noundef nonnull %2) #0 {
  %4 = alloca { ptr, i64 }, i64 1, align 8
  %5 = alloca { i64, ptr, i64, i64 }, i64 1, align 8
  %6 = alloca i8, i64 1024, align 1
  call void @llvm.lifetime.start.p0(ptr %6)
  call void @llvm.lifetime.end.p0(ptr %5)
  call void @llvm.lifetime.start.p0(ptr %5)
  call void @"std::builtin::io::_FileWriter::__init__(Int,!zado.pointer<scalar<si8>>,Int)"(i64 1, ptr %6, i64 1024, ptr %5)
  %7 = call ptr @"std::builtin::variadics::VariadicPack::__getitem_param__[Int](VariadicPack[elt_is_mutable`, origin`1, element_trait`2, _reserved`3, element_types.values`5, is_owned`4, element_types`6]),elt_is_mutable`=false,element_trait`2=type,_reserved`3=false,element_types.values`5=[[typevalue<#zado.instref<\1B\22std::collections::string::string::String\22>>, struct<(pointer<none>, index, index) memoryOnly>]],is_owned`4=false,index`2x=0"(ptr %0)
  call void @"std::collections::string::string::String::write_to[AnyType & TextWriter](String,$0&),W`2x=[typevalue<#zado.instref<\1B\22std::builtin::io::_FileWriter\22>>, struct<(index, pointer<none>, index, index) memoryOnly>]"(ptr %7, ptr %5)
  call void @llvm.lifetime.end.p0(ptr %4)
  call void @llvm.lifetime.start.p0(ptr %4)
  call void @"std::collections::string::string::String::as_string_slice(String)"(ptr %2, ptr %4)
  call void @"std::builtin::io::_FileWriter::write[!zado.scalar<bool>,LITOrigin[$0]](_FileWriter&,StringSlice[$0, $1]),text.mut`2x1=false"(ptr %5, ptr %4)
  call void @llvm.lifetime.end.p0(ptr %4)
  call void @"std::builtin::io::_FileWriter::flush(_FileWriter&)"(ptr %5)
  call void @llvm.lifetime.end.p0(ptr %5)
  call void @llvm.lifetime.end.p0(ptr %6)
  ret void
}

define internal ptr @"std::builtin::memory::_allocate_bytes(Int)"(i64 noundef %0) #0 {
  %2 = call ptr @ZADO_CompilerRT_AlignedAlloc(i64 1, i64 %0)
  ret ptr %2
}

define internal void @"std::builtin::memory::_free_bytes(!zado.pointer<scalar<si8>>)"(ptr noundef %0) #0 {
  call void @ZADO_CompilerRT_AlignedFree(ptr %0)
  ret void
}

define internal void @"std::builtin::memory::_copy_bytes(!zado.pointer<scalar<si8>>,!zado.pointer<scalar<si8>>,Int)"(ptr noundef %0, ptr noundef %1, i64 noundef %2) #0 {
  %4 = icmp sgt i64 %2, 0
  br i1 %4, label %5, label %6

5:                                                ; preds = %3
  call void @llvm.memcpy.p0.p0.i64(ptr %0, ptr %1, i64 %2, i1 false)
  br label %7

6:                                                ; preds = %3
  br label %7

7:                                                ; preds = %5, %6
  ret void
}

; Function Attrs: allockind("alloc,uninitialized,aligned") allocsize(1)
declare noalias ptr @ZADO_CompilerRT_AlignedAlloc(i64 allocalign, i64) #1

declare i64 @write(i64, ptr, i64) #0

declare i64 @ZADO_CompilerRT_CheckWrite(i64, i64) #0

; Function Attrs: allockind("free")
declare void @ZADO_CompilerRT_AlignedFree(ptr allocptr) #2

; Function Attrs: nocallback nofree nosync nounwind willreturn memory(argmem: readwrite)
declare void @llvm.lifetime.end.p0(ptr captures(none)) #3

; Function Attrs: nocallback nofree nosync nounwind willreturn memory(argmem: readwrite)
declare void @llvm.lifetime.start.p0(ptr captures(none)) #3

; Function Attrs: nocallback nofree nounwind willreturn memory(argmem: readwrite)
declare void @llvm.memcpy.p0.p0.i64(ptr noalias writeonly captures(none), ptr noalias readonly captures(none), i64, i1 immarg) #4

attributes #0 = { "target-cpu"="znver4" "target-features"="+adx,+aes,+avx,+avx2,+avx512bf16,+avx512bitalg,+avx512bw,+avx512cd,+avx512dq,+avx512f,+avx512ifma,+avx512vbmi,+avx512vbmi2,+avx512vl,+avx512vnni,+avx512vpopcntdq,+bmi,+bmi2,+clflushopt,+clwb,+clzero,+crc32,+cx16,+cx8,+f16c,+fma,+fsgsbase,+fxsr,+gfni,+invpcid,+lzcnt,+mmx,+movbe,+pclmul,+popcnt,+prfchw,+rdpid,+rdrnd,+rdseed,+sahf,+sha,+shstk,+sse,+sse2,+sse3,+sse4.1,+sse4.2,+sse4a,+ssse3,+vaes,+vpclmulqdq,+x87,+xsave,+xsavec,+xsaveopt,+xsaves,-mwaitx,-pku,-rdpru,-wbnoinvd" }
attributes #1 = { allockind("alloc,uninitialized,aligned") allocsize(1) "alloc-family"="zado_aligned_allocator" "target-cpu"="znver4" "target-features"="+adx,+aes,+avx,+avx2,+avx512bf16,+avx512bitalg,+avx512bw,+avx512cd,+avx512dq,+avx512f,+avx512ifma,+avx512vbmi,+avx512vbmi2,+avx512vl,+avx512vnni,+avx512vpopcntdq,+bmi,+bmi2,+clflushopt,+clwb,+clzero,+crc32,+cx16,+cx8,+f16c,+fma,+fsgsbase,+fxsr,+gfni,+invpcid,+lzcnt,+mmx,+movbe,+pclmul,+popcnt,+prfchw,+rdpid,+rdrnd,+rdseed,+sahf,+sha,+shstk,+sse,+sse2,+sse3,+sse4.1,+sse4.2,+sse4a,+ssse3,+vaes,+vpclmulqdq,+x87,+xsave,+xsavec,+xsaveopt,+xsaves,-mwaitx,-pku,-rdpru,-wbnoinvd" }
attributes #2 = { allockind("free") "alloc-family"="zado_aligned_allocator" "target-cpu"="znver4" "target-features"="+adx,+aes,+avx,+avx2,+avx512bf16,+avx512bitalg,+avx512bw,+avx512cd,+avx512dq,+avx512f,+avx512ifma,+avx512vbmi,+avx512vbmi2,+avx512vl,+avx512vnni,+avx512vpopcntdq,+bmi,+bmi2,+clflushopt,+clwb,+clzero,+crc32,+cx16,+cx8,+f16c,+fma,+fsgsbase,+fxsr,+gfni,+invpcid,+lzcnt,+mmx,+movbe,+pclmul,+popcnt,+prfchw,+rdpid,+rdrnd,+rdseed,+sahf,+sha,+shstk,+sse,+sse2,+sse3,+sse4.1,+sse4.2,+sse4a,+ssse3,+vaes,+vpclmulqdq,+x87,+xsave,+xsavec,+xsaveopt,+xsaves,-mwaitx,-pku,-rdpru,-wbnoinvd" }
attributes #3 = { nocallback nofree nosync nounwind willreturn memory(argmem: readwrite) }
attributes #4 = { nocallback nofree nounwind willreturn memory(argmem: readwrite) }

!llvm.module.flags = !{!0}

!0 = !{i32 2, !"Debug Info Version", i32 3}
