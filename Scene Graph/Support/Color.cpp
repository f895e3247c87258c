#include "Scene Graph/Support/Color.h"

// Constant-initialised, so the render-state defaults built at start-up can use them.
constinit const Color Color::BLACK(0.0f, 0.0f, 0.0f);
constinit const Color Color::WHITE(1.0f, 1.0f, 1.0f);
