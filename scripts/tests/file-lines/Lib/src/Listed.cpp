// Six one-line functions, each returning its own constant from 1 to 6.
int A() { return 1; }
int B() { return 2; }
int C() { return 3; }
int D() { return 4; }
int E() { return 5; }
int F() { return 6; }
