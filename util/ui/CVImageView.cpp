/*
 * Gives the base view a new CVImageCell, handing over its ownership.
 */
#include "util/ui/CVImageView.h"

CVImageView::CVImageView(const QRectF& frame, QWidget* parent) : ImageView(std::make_unique<CVImageCell>(), frame, parent) {}
