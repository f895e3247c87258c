// For benchmarks and tests: the layer's and the game's own CPU time per frame, without
// the GL driver's. While a NullGL is alive every GL entry point the layer
// uses returns at once (zero, or scratch memory for a buffer mapping), so a
// frame runs all of the game's and the layer's code and none of the driver's.
// Nothing is drawn meanwhile; afterwards the device sends its state again.
#pragma once

class NullGL
{
public:
    NullGL();
    ~NullGL();
    NullGL(const NullGL&) = delete;
    NullGL& operator=(const NullGL&) = delete;
};
