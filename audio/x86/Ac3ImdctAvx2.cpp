// The IMDCT compiled with AVX2 (see audio/Ac3ImdctKernels.h).
#include "audio/x86/Ac3Avx2.h"

#define QUARN_IMDCT_VARIANT avx2
#include "audio/Ac3ImdctKernels.h"
