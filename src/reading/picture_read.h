// Reading a picture by its path for the application, and the words for why a read failed.
#pragma once

#include "foundation/assets.h"
#include "foundation/picture.h"

class OxSurface;

// How a read opens the picture's file: OpenAssetFile, unless a test counts the opens.
using PictureOpener = OxFile* (*)(const char* name, OpenProblem* why);
void SetPictureOpener(PictureOpener opener);

// The system takes a path that long (see PathFitsSystem); otherwise the user's line that says
// so, and false.
bool PathFits(const char* path);

// Opens the picture at the path (through the opener) and reads it with the hook; why an
// open failed goes to *opened. The workers' way to read, and LoadPicture's.
PictureRead ReadPictureAt(const char* path, const PictureHeaderHook* hook, OpenProblem* opened);

// A new PF_RGBA copy of the picture, rows width * 4 bytes apart; null when it cannot be
// made, with *noMemory set when its store could not be had. A picture that is already so is
// not copied: it comes back with one more reference.
OxSurface* CreateRgbaCopy(OxSurface* picture, bool* noMemory);
