// The low layer: calls only down, or with FIXTURE_UPWARD up into the high one.
int Low() { return 1; }

#ifdef FIXTURE_UPWARD
int HighValue();
int LowThroughHigh() { return HighValue() + 1; }
#endif
