// A header beside its sources.
#pragma once
