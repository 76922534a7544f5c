; Only supported types, and doubles in places that are no value's type.
define float @ok(ptr %p, half %h, i64 %i, i128 %w, float %f) {
  %a = alloca double
  %g = getelementptr double, ptr %p, i64 %i
  %x = fpext half %h to float
  %y = fadd float %x, %f
  ret float %y
}
