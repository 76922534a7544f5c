declare !arg_eltypes !0 void @f(ptr, i32)
!0 = !{i32 1, float poison}
