// Once long, now three lines.
#pragma once
int A();
int B();
