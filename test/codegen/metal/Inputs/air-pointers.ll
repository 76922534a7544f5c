target triple = "air64-apple-macosx"

%pair = type { ptr, i32 }

define void @k(ptr %a, ptr %b, i1 %c, %pair %s, ptr addrspace(3) %t, <3 x i32> %v) "metal.kernel" {
entry:
  %slot = alloca ptr
  %sel = select i1 %c, ptr %a, ptr %b
  store ptr %sel, ptr %slot
  %re = load ptr, ptr %slot
  %m = extractvalue %pair %s, 0
  %r = call ptr @pass(ptr %re)
  %old = call i32 @air.atomic.global.add.s.i32(ptr %r, i32 1)
  %same = icmp eq ptr %r, null
  br label %loop
loop:
  %p = phi ptr [ %a, %entry ], [ %next, %loop ]
  %next = getelementptr i32, ptr %p, i64 1
  store i32 %old, ptr %p
  br i1 %c, label %loop, label %exit
exit:
  call void @opaque(ptr %m)
  ret void
}

define ptr @pass(ptr %q) {
  ret ptr %q
}

; Not a kernel and not reached from one: still calls a rewritten function.
define ptr @outside(ptr %x) {
  %y = call ptr @pass(ptr %x)
  ret ptr %y
}

declare i32 @air.atomic.global.add.s.i32(ptr, i32)
declare void @opaque(ptr)
