// The package as an ES module: the same functions and error class as require('quillmar').
import quillmar from './index.js';

export const {
    getTitle, setTitle, listWindows, findWindow, activeWindow, windowAt, QuillmarError, dllPath,
} = quillmar;
export default quillmar;
