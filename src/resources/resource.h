// Resource numbers shared by the resource script and the code.
#pragma once

#define IDI_PROGRAM 118
#define IDI_SMALL 119
