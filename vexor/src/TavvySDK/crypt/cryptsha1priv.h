#pragma once

// Chooses SHA-1's block function: the SHA instructions where the CPU has them
// (the default) or, with use false, the portable code. Gives whether the
// instructions are now in use. For tests and benchmarks.
bool CryptSha1UseInstructions(bool use);
