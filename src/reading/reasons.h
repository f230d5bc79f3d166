// The words for why something failed: the reasons travel up as types (an open's, a read's, a
// listing's) and are worded here, once, for the user's lines.
#pragma once

#include <string>

#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/picture.h"

// Why a picture did not load: the open's reason, or else the read's.
std::string LoadFailureReason(OpenProblem opened, const PictureReport& report);
// Why a folder could not be listed.
const char* ListFailureReason(ListProblem problem);
