/* One plain-text line; it holds no C declarations or statements. */
previous text
