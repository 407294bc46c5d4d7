#pragma once

#include "data/DatabaseService.h"

class CloudFunctionsClient;

// Tells the backend about single favourite changes ("updateUserFavorite"), for
// DatabaseService::setFavouriteNoticeSender. Failures are logged and otherwise ignored.
namespace FavouriteNotices {
FavouriteNoticeSender sender(CloudFunctionsClient &functions);
}
