// Inside the OpenAL Soft sound backend: the OpenAL library, loaded at run
// time. OpenAL Soft chooses its backends once, the first time a process uses
// it; a process that started while no sound server ran could never use one
// that appears later. Loading the library with dlopen, and unloading it when
// no device could be opened, lets the next try choose afresh.
//
// Threads: the sound layer calls these under its own lock only.
#pragma once

#define AL_NO_PROTOTYPES
#define ALC_NO_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

namespace platform {

// The entry points the sound layer uses, named as the functions themselves.
#define PULSEGEN_OPENAL_FUNCTIONS(X)                \
  X(LPALCOPENDEVICE, alcOpenDevice)                 \
  X(LPALCCLOSEDEVICE, alcCloseDevice)               \
  X(LPALCCREATECONTEXT, alcCreateContext)           \
  X(LPALCDESTROYCONTEXT, alcDestroyContext)         \
  X(LPALCMAKECONTEXTCURRENT, alcMakeContextCurrent) \
  X(LPALCISEXTENSIONPRESENT, alcIsExtensionPresent) \
  X(LPALCGETPROCADDRESS, alcGetProcAddress)         \
  X(LPALCGETSTRING, alcGetString)                   \
  X(LPALCGETINTEGERV, alcGetIntegerv)               \
  X(LPALGETERROR, alGetError)                       \
  X(LPALISEXTENSIONPRESENT, alIsExtensionPresent)   \
  X(LPALGETPROCADDRESS, alGetProcAddress)           \
  X(LPALGETINTEGER, alGetInteger)                   \
  X(LPALGENSOURCES, alGenSources)                   \
  X(LPALDELETESOURCES, alDeleteSources)             \
  X(LPALSOURCEI, alSourcei)                         \
  X(LPALSOURCEF, alSourcef)                         \
  X(LPALSOURCE3F, alSource3f)                       \
  X(LPALGETSOURCEI, alGetSourcei)                   \
  X(LPALSOURCEPLAY, alSourcePlay)                   \
  X(LPALSOURCESTOP, alSourceStop)                   \
  X(LPALSOURCEREWIND, alSourceRewind)               \
  X(LPALGENBUFFERS, alGenBuffers)                   \
  X(LPALDELETEBUFFERS, alDeleteBuffers)             \
  X(LPALBUFFERDATA, alBufferData)                   \
  X(LPALBUFFERIV, alBufferiv)                       \
  X(LPALGETBUFFERI, alGetBufferi)

struct OpenAl {
#define PULSEGEN_OPENAL_MEMBER(type, name) type name = nullptr;
  PULSEGEN_OPENAL_FUNCTIONS(PULSEGEN_OPENAL_MEMBER)
#undef PULSEGEN_OPENAL_MEMBER
};

// The library's entry points, loading it first if need be; nullptr when it
// cannot be loaded or lacks one of them.
const OpenAl* OpenAlLoad();

// Unloads the library. Only when none of its devices or contexts is left.
void OpenAlUnload();

// Whether the program asked OpenAL Soft for short updates (openal_config.cpp:
// set up before main, unless the user's own configuration sets them).
bool OpenAlAskShortUpdates();

}  // namespace platform
