//===- ParserListener.cpp - An observer of one front-end run --------------===//

#include "ZADO/frontend/ParserListener.h"

using namespace V::ZADO;

ParserListener::~ParserListener() = default;
