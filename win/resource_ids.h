#pragma once

// Shared by recolor.rc and the code that loads the resources; plain defines, for windres.
#define RECOLOR_SAMPLE_PHOTOGRAPH 101
