/* Same single line of text as the expect copy beside it. */
previous text
