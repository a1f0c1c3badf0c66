// The DOS services of the platform, in one include.
#pragma once

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/dos_find.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/text_file.h"
