//===- PassCopyState.h - State a copy of a pass keeps -----------*- C++ -*-===//
//
// MLIR copies a pass for each thread that runs it and runs each copy on one
// operation at a time. State a copy builds for one operation and keeps for
// the next (a converter, frozen patterns, a replacer's memo) needs no lock,
// but must not be shared: a copy of the pass starts with a fresh state.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_PASSCOPYSTATE_H
#define ZADO_SUPPORT_IR_PASSCOPYSTATE_H

namespace V {

template <typename T>
class PassCopyState {
public:
  PassCopyState() = default;
  PassCopyState(const PassCopyState &) {}
  PassCopyState &operator=(const PassCopyState &) {
    state = T();
    return *this;
  }

  T &operator*() { return state; }
  T *operator->() { return &state; }

private:
  T state;
};

} // namespace V

#endif // ZADO_SUPPORT_IR_PASSCOPYSTATE_H
