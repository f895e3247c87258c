// The device owns the GL state of its context. Code that draws with GL on that
// context (the text overlay, the benchmark's plain-GL frame) calls this after
// changing state, so that the device sets its own again instead of trusting
// what it sent last. Nobody reads GL state back.
#pragma once

void D3D9InvalidateGLState();
