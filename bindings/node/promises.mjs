// quillmar/promises as an ES module: the same functions as require('quillmar/promises').
import promises from './promises.js';

export const {
    getTitle, setTitle, listWindows, findWindow, activeWindow, windowAt, pickWindow, waitForWindow, watchTitle,
    QuillmarError,
} = promises;
export default promises;
