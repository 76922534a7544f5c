//===- InterpreterFrame.cpp - What interpretation hooks see of the interpreter -===//

#include "ZADO/interfaces/InterpreterFrame.h"

V::InterpreterFrame::~InterpreterFrame() = default;
